-- Seed rows of the control database. The rows of the control table itself
-- come from the field description (setup/naaccr10-fields.tsv).

INSERT INTO NAACCRParameters
    (NAACCRVersion, ControlTableName, NAACCRDATAEXCHG, NAACCRGLOBALVALUES, NAACCRMetaFile, "current")
VALUES (10, 'NAACCR10Control', 'NAACCR 10 Exchange', 'NAACCR 10 Global Values', 'QUARNEL10.EMF', 1);

-- Record lengths without line end. Versions 6 to 9 share one length per
-- record type; their text area starts 728 columns earlier than in version 10,
-- hence the earlier project flags.
INSERT INTO "NAACCR Versions"
    (VersionID, LenAbstract, LenIncidence, LenConfidential, ColVersionID, ColRecType, ColProjects)
VALUES
    ('6',  5966, 1525, 1916, 19, 1, 5197),
    ('7',  5966, 1525, 1916, 19, 1, 5197),
    ('8',  5966, 1525, 1916, 19, 1, 5197),
    ('9',  5966, 1525, 1916, 19, 1, 5197),
    ('10', 6694, 1946, 2644, 19, 1, 5925);

INSERT INTO Messages (MsgID, MsgSeq, message) VALUES
    ('FUPUNUSUAL', 1, 'Do-not-release bits, written as a decimal number:'),
    ('FUPUNUSUAL', 2, '  0  released as usual'),
    ('FUPUNUSUAL', 3, '  1  interstate data exchange: not released'),
    ('FUPUNUSUAL', 4, '  4  VA patient: not released'),
    ('FUPUNUSUAL', 5, '  5  both');

-- Birth and death places that the editor's Tables button lists, in the
-- order they are stored.
INSERT INTO Place_Birthtab (value, label, preferred) VALUES
    ('001', 'Born in this state', -1),
    ('002', 'Born in another state', -1),
    ('100', 'Born outside the country', -1),
    ('999', 'Birthplace unknown', -1);
INSERT INTO Place_Deathtab (value, label, preferred) VALUES
    ('001', 'Died in this state', -1),
    ('002', 'Died in another state', -1),
    ('100', 'Died outside the country', -1),
    ('999', 'Place of death unknown', -1);
