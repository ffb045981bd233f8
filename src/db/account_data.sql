-- The rows every new account set starts with.
INSERT INTO ZLCOMPANY (COMPANYNAME, COMPANYYB) VALUES ('', 'billcodeway=0');
INSERT INTO ZLUSERINFO (USERCODE, USERNAME, USERPASSWORD, USESTATE) VALUES ('admin', 'admin', '', 1);
