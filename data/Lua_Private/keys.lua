-- Keys of a local run: replace them on a real server.

-- The key every GM web request must carry.
web_key = "korvath-local-web-key"

-- The SMS service of the alert (empty: none configured).
def_phone_appkey = ""
def_phone_sdkappid = ""
-- The phone number that receives the alert.
def_phone_number = "00000000000"
