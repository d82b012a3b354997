-- The configuration a new installation starts with: the demo edit set,
-- every run point on, no skip options, date bounds that take in the demo
-- abstracts.
INSERT INTO EditConfigOptions
    (ConfigName, QNDefault, OVDefault, DisplayName, EditSetName, SkipEmpty, SkipFail, SuppressWarn,
     RunOnSave, RunOnOpen, RunOnMove, RunMulti, RunSingle, LowerBDt, UpperDXDt, UpperFUDt,
     erroroption, cr_at_the_end, outputversion, CSCalculation)
VALUES
    ('Quarnel Default', 1, 0, 'ALL FIELDS', 'Demo', 0, 0, 0,
     1, 1, 1, 1, 1, '01011973', '12312030', '12312030',
     0, 0, 9, 0);

-- The conversion library reports "3.0.27" and the staging stand-in
-- "1.04.01"; these are the oldest versions accepted.
INSERT INTO versions (csversion, naaccrconversionversion) VALUES ('1.03', '3.0.20');

-- Two demo display types: the patient identification fields, and the
-- tumour fields with the site protected and a default grade.
INSERT INTO DisplayTypes (DISPLAYID, DISPLAYNAME) VALUES (1, 'PATIENT'), (2, 'TUMOR');
INSERT INTO DISPLAYFIELDS (DisplayID, NAACCR_Item_No, FieldSequence, Protected, Invisible, defaultval) VALUES
    (1, 2230, 1, 0, 0, NULL),
    (1, 2240, 2, 0, 0, NULL),
    (1,  240, 3, 0, 0, NULL),
    (1,  220, 4, 0, 0, NULL),
    (1,  160, 5, 0, 0, NULL),
    (1,   80, 6, 0, 0, NULL),
    (2,  390, 1, 0, 0, NULL),
    (2,  400, 2, 1, 0, NULL),
    (2,  410, 3, 0, 0, NULL),
    (2,  522, 4, 0, 0, NULL),
    (2,  523, 5, 0, 0, NULL),
    (2,  440, 6, 0, 0, '9'),
    (2,  490, 7, 0, 1, NULL);

INSERT INTO PROJECTS (ProjectId, ProjectName) VALUES
    (1, 'Breast screening follow-up'),
    (2, 'Childhood cancer study'),
    (3, 'Rapid case ascertainment');
