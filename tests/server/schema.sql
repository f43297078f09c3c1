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

-- Patch-management servers. pm_server_guid is not unique here: lookups
-- must cope with a GUID stored twice.
CREATE TABLE IF NOT EXISTS pm_server_info (
    pm_server_guid VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL,
    pm_server VARCHAR(255),
    pm_server_name VARCHAR(255),
    port INT,
    ssl_enable INT,
    parent_server_type INT,
    parent_server VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin,
    download_patch INT,
    patch_severity INT,
    filter_anchor TEXT,
    status INT,
    status_update_time BIGINT,
    proxy_status INT,
    proxy_server VARCHAR(255),
    proxy_port BIGINT,
    proxy_authentication INT,
    proxy_username VARCHAR(255),
    proxy_password VARBINARY(1024),
    pm_server_local_ip VARCHAR(64),
    last_sync_status INT DEFAULT 0,
    KEY pm_server_info_guid (pm_server_guid),
    KEY pm_server_info_name (pm_server_name),
    KEY pm_server_info_parent (parent_server)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Synchronisation schedules; the column order is relied on by inserts that
-- copy a row without naming the target columns.
CREATE TABLE IF NOT EXISTS pm_schd_patch_sync_info (
    pm_server_guid VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin NOT NULL,
    enable_schedule INT,
    frequency INT,
    week_day INT,
    month_day INT,
    start_hr INT,
    start_min INT,
    last_sync_date BIGINT DEFAULT 0,
    KEY pm_schd_patch_sync_info_guid (pm_server_guid)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The default schedule that a new server without one of its own copies.
INSERT INTO pm_schd_patch_sync_info
    SELECT 'default', 1, 0, 0, 1, 2, 0, 0 FROM DUAL
    WHERE NOT EXISTS (SELECT 1 FROM pm_schd_patch_sync_info WHERE pm_server_guid = 'default');

-- Removes what other components keep of an uninstalled server. This test
-- version records the call and returns a result set, which callers drain.
CREATE TABLE IF NOT EXISTS pm_removed_server_log (
    pm_server_guid VARCHAR(1024) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE OR REPLACE PROCEDURE pm_delete_patchscan_data_of_uninstalled_pms_pr(IN server_guid VARCHAR(1024))
BEGIN
    INSERT INTO pm_removed_server_log (pm_server_guid) VALUES (server_guid);
    SELECT server_guid AS removed_server_guid;
END;
