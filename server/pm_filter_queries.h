// The statements that read a server's filter: every item of one master
// list with EnableForSync 1 where the server (%Q) selects it.
#pragma once

inline constexpr char kReadProducts[] =
    "select product_guid, product_name, parent_guid, product_type,  EnableForSync from ( select "
    "*, CASE WHEN selected_products.flag_guid IS NOT NULL THEN 1 ELSE 0 END AS EnableForSync "
    "from pm_products AS products LEFT JOIN (select product_guid as flag_guid from "
    "pm_sync_products where pm_server_guid = %Q) AS selected_products ON products.product_guid "
    "=  selected_products.flag_guid) AS tab_data;";
inline constexpr char kReadCategories[] =
    "select category_guid, category_name,  EnableForSync from ( select *, CASE WHEN "
    "selected_categories.flag_guid IS NOT NULL THEN 1 ELSE 0 END AS EnableForSync from "
    "pm_patch_categories_master AS categories LEFT JOIN (select category_guid as flag_guid from "
    "pm_sync_categories where pm_server_guid = %Q) AS selected_categories ON "
    "categories.category_guid =  selected_categories.flag_guid) AS tab_data;";
inline constexpr char kReadLanguages[] =
    "select language_id, language,  EnableForSync from ( select *, CASE WHEN "
    "selected_languages.flag_guid IS NOT NULL THEN 1 ELSE 0 END AS EnableForSync from "
    "pm_languages AS languages LEFT JOIN (select language_id as flag_guid from pm_sync_languages "
    "where pm_server_guid = %Q) AS selected_languages ON languages.language_id =  "
    "selected_languages.flag_guid) AS tab_data;";
