-- Peers and ports of a local run: every peer server on this machine.
-- Read once at start-up; "reload" does not change them.

-- Logic database server (and the host of the game database).
dbserver_ip = "127.0.0.1"
server_dbserver_port = 9101
-- The game database: with the SQLite3 driver, a file beside the program's data.
dbserver_dbname = "Korvath.db"

-- Log server.
logserver_ip = "127.0.0.1"
server_logserver_port = 9102

-- Account server.
accountserver_ip = "127.0.0.1"
server_accountserver_port = 9103

-- The GM back office's HTTP port on this server.
web_korvath_port = 9300
-- Show the body of a malformed GM request in the log (1) or not (0).
def_show_http_error = 1

-- The back-office page that receives the alert when the logic database link drops.
houtai_ip = "127.0.0.1"
houtai_port = 9400

-- Players preloaded at start-up, the most recently active first.
def_korvath_yujiazai = 100
