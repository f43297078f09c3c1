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
