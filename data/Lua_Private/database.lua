-- The game database connection. "SQLite3" opens the file named by dbserver_dbname;
-- "FreeTDS" reaches SQL Server at dbserver_ip. Never printed or logged.
dbserver_odbc_driver = "SQLite3"
dbserver_user = "sa"
dbserver_password = "583917"

-- Statements for the logic database server held while its link is down, in bytes. Past
-- this the server stops taking client changes until under half of it again.
dbserver_backlog_bytes = 67108864
