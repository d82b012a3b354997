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
