-- Logins, names and mail.

-- Account and password: bytes, letters and digits only. The default GM account "qu8"
-- has 3 characters, so accounts may be as short.
def_accountminlength = 3
def_accountmaxlength = 20
def_pswminlength = 6
def_pswmaxlength = 20
-- Player names: bytes of GBK text (a Chinese character is two).
def_nameminlength = 2
def_namemaxlength = 16

-- Mail: longest title and text in bytes, mails a mailbox keeps, days a mail lives.
def_mail_title_length = 60
def_mail_text_length = 600
def_mail_max_num = 50
def_mail_max_day = 7

-- Notices one zone may hold.
def_notice_single = 10
