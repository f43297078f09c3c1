-- Server tables that the library uses but does not create, as the other
-- components of the management server create them. Loaded before every
-- server test, so every statement is idempotent.

-- Report-merging tasks: task ids come from the auto-increment counter, a
-- first-queued task takes the default retry count, GUIDs match exactly.
CREATE TABLE IF NOT EXISTS rpt_merging_task (
    task_id INT NOT NULL AUTO_INCREMENT,
    client_guid VARCHAR(64) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL,
    emergency_id INT NOT NULL DEFAULT 0,
    rpt_data BLOB,
    retry_count INT NOT NULL DEFAULT 0,
    PRIMARY KEY (task_id),
    KEY idx_rpt_merging_task_client (client_guid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Filters of patch-management servers: master lists and per-server selections.
CREATE TABLE IF NOT EXISTS pm_products (
    product_guid VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL PRIMARY KEY,
    product_name VARCHAR(255),
    parent_guid VARCHAR(128),
    product_type VARCHAR(64)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS pm_patch_categories_master (
    category_guid VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL PRIMARY KEY,
    category_name VARCHAR(255)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS pm_languages (
    language_id INT NOT NULL PRIMARY KEY,
    language VARCHAR(255)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS pm_sync_products (
    product_guid VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL,
    pm_server_guid VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL,
    PRIMARY KEY (pm_server_guid, product_guid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS pm_sync_categories (
    category_guid VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL,
    pm_server_guid VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL,
    PRIMARY KEY (pm_server_guid, category_guid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS pm_sync_languages (
    language_id INT NOT NULL,
    pm_server_guid VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL,
    PRIMARY KEY (pm_server_guid, language_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
-- Patch-management options: one row each.
CREATE TABLE IF NOT EXISTS pm_patch_scan_settings (
    scan_mode INT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE IF NOT EXISTS pm_patch_od_install_settings (
    auto_restart INT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
