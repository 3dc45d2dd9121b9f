-- Keys of a local run: replace them on a real server.

-- The key every GM web request must carry.
web_key = "korvath-local-web-key"

-- The SMS service of the alert (empty: none configured).
def_phone_appkey = ""
def_phone_sdkappid = ""
-- The phone number that receives the alert.
def_phone_number = "00000000000"

-- The key of the values stored enciphered (GM passwords). Rows already stored depend
-- on it: never change it on a server that has data.
encrypt_key = "PRTWZNhfmxyBLUVCGTSNR"
-- The password of the GM account "qu8" made when the GM table is empty.
gm_default_psw = "kqvte83mwp571906"
