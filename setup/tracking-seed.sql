-- Seed rows of the tracking database. Sources, users and passwords are demo
-- values of this installation: change the passwords after installing.

INSERT INTO BundleID (BundleId, Locked) VALUES (1, 'N');
INSERT INTO AbsRefID (AbsRefID, Locked) VALUES (1, 'N');

-- The events the system logs by description (spelt exactly as the program
-- looks them up, "Relase Abstract" included).
INSERT INTO Process_Event_Description (Process_Event_Code, Event_Description) VALUES
    (1, 'Register Abstract'),
    (2, 'Stamp Abstract'),
    (3, 'Transfer InProcess'),
    (4, 'Relase Abstract'),
    (5, 'Hold Abstract'),
    (6, 'Reject Abstract');

-- Invented reporting sources.
INSERT INTO Source_Ref (SourceId) VALUES
    ('DEMO-HOSP-01'),
    ('DEMO-HOSP-02'),
    ('DEMO-LAB-01'),
    ('DEMO-XCHG-01');

-- Demo users (passwords ADMIN1, DEMO1 and QUAL1), hashed.
INSERT INTO UserPassword (userid, username, userpassword) VALUES
    ('ADM', 'Admin, Registry',
     '$argon2id$v=19$m=65536,t=2,p=1$F/wsIQmEzhY3SpHpgkaKmQ$kuj7kIRGbYg3X0LT5phV5eZGp9iBacdEilJr3+5PYBw'),
    ('DEM', 'Demo, Abstractor',
     '$argon2id$v=19$m=65536,t=2,p=1$qmiJwcoM4YaP1tP1jua3qQ$ogX6DRY+3UsoL8+6FJNRlBGpIdGso9mVUDtP0W8Q9Yk'),
    ('QCR', 'Reviewer, Quality',
     '$argon2id$v=19$m=65536,t=2,p=1$GBclzm1FjvWNGminvAOnhg$PkDGcuA+D43YF8uWBOsVw/0aCVYocIs+ACqw2yJX/HM');

-- Demo administrator password (ADMIN), hashed.
INSERT INTO AdminPass (AdminPass) VALUES
    ('$argon2id$v=19$m=65536,t=2,p=1$s9PNLDFuUVOkmM1A/miD9Q$ksQsFCj0Un8liwb5qB7/VMfua+XZvSCihJTAnrPzWT8');
