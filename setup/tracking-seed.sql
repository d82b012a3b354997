-- Seed rows of the tracking database: demo reporting sources.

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

-- No user and no administrator password is seeded: the installation tool
-- writes the ones it is given (hashed), so no installation shares a password.
