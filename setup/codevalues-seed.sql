-- A small invented seed of the code tables: enough codes for the demo
-- abstracts and for trying every look-up. No row is taken from a published
-- code list.
-- The help ids of the primary-site and histology codes number their topics in
-- the program's help file: 20000 and the site's three digits, 20000 and the
-- histology's four, so that they never meet the fields' item numbers.

INSERT INTO hospcodes (value, label) VALUES
    ('0000001001', 'Harbor View Community Hospital'),
    ('0000001002', 'St. Aldric Medical Center'),
    ('0000001003', 'Northfield Regional Hospital'),
    ('0000001004', 'Cedar Plains Oncology Clinic'),
    ('0000001005', 'Lakeshore University Hospital');

INSERT INTO VexSites (value, label, HelpID, preferred) VALUES
    ('C180', 'Colon, first segment',       20180, -1),
    ('C180', 'Large bowel, first segment', 20180, 0),
    ('C209', 'Rectum, not specified',      20209, -1),
    ('C341', 'Lung, upper lobe',           20341, -1),
    ('C349', 'Lung, not specified',        20349, -1),
    ('C349', 'Bronchus and lung',          20349, 0),
    ('C500', 'Breast, central portion',    20500, -1),
    ('C504', 'Breast, outer upper quadrant', 20504, -1),
    ('C509', 'Breast, not specified',      20509, -1),
    ('C619', 'Prostate gland',             20619, -1),
    ('C679', 'Bladder, not specified',     20679, -1),
    ('C809', 'Unknown primary site',       20809, -1);

INSERT INTO Histology2 (value, strHistologyBehaviour, label, HelpID, preferred) VALUES
    ('8000', '3', 'Neoplasm, malignant',            28000, -1),
    ('8010', '2', 'Carcinoma in situ',              28010, -1),
    ('8010', '3', 'Carcinoma, not specified',       28010, -1),
    ('8070', '3', 'Squamous cell carcinoma',        28070, -1),
    ('8140', '2', 'Adenocarcinoma in situ',         28140, -1),
    ('8140', '3', 'Adenocarcinoma, not specified',  28140, -1),
    ('8140', '3', 'Glandular carcinoma',            28140, 0),
    ('8500', '3', 'Duct carcinoma, infiltrating',   28500, -1);
INSERT INTO Histology3 (value, strHistologyBehaviour, label, HelpID, preferred) VALUES
    ('8000', '3', 'Neoplasm, malignant',            28000, -1),
    ('8010', '2', 'Carcinoma in situ',              28010, -1),
    ('8010', '3', 'Carcinoma, not specified',       28010, -1),
    ('8070', '3', 'Squamous cell carcinoma',        28070, -1),
    ('8140', '2', 'Adenocarcinoma in situ',         28140, -1),
    ('8140', '3', 'Adenocarcinoma, not specified',  28140, -1),
    ('8140', '3', 'Glandular carcinoma',            28140, 0),
    ('8500', '3', 'Duct carcinoma, infiltrating',   28500, -1),
    ('8550', '3', 'Acinar cell carcinoma',          28550, -1);

INSERT INTO Place_Birthtab (value, label, preferred) VALUES
    ('001', 'Born in this state',           -1),
    ('002', 'Born in another state',        -1),
    ('100', 'Born outside the country',     -1),
    ('999', 'Birthplace unknown',           -1),
    ('999', 'Place of birth not known',     0);
INSERT INTO Place_Deathtab (value, label, preferred) VALUES
    ('001', 'Died in this state',           -1),
    ('002', 'Died in another state',        -1),
    ('100', 'Died outside the country',     -1),
    ('999', 'Place of death unknown',       -1);

INSERT INTO countytab (countystate, countynum, countyname) VALUES
    ('CA', '001', 'Alder County'),
    ('CA', '023', 'Birch County'),
    ('CA', '045', 'Cypress County'),
    ('OR', '001', 'Dunmore County'),
    ('OR', '002', 'Eastwick County'),
    ('*',  '999', 'County unknown');

INSERT INTO DOCTORQUERY (DOCID, LASTNAME, FIRSTNAME, ADDRESS1, ADDRESS2, CITY, State, ZIPCODE, SPECIALTY) VALUES
    ('00012345', 'ABERNATHY', 'LENA',    '12 Quay Road',   NULL,        'Portwell',  'CA', '90001', 'Medical oncology'),
    ('00023456', 'BRANDT',    'OSKAR',   '400 Mill Lane',  'Suite 2',   'Portwell',  'CA', '90002', 'Surgery'),
    ('00034567', 'CALLOWAY',  'RUTH',    '7 Orchard Way',  NULL,        'Dunmore',   'OR', '90110', 'Radiation oncology'),
    ('00045678', 'DESAI',     'PRIYA',   '88 Harbor St',   NULL,        'Eastwick',  'OR', '90120', 'Pathology'),
    ('00056789', 'ELLSWORTH', 'MARTIN',  '3 Summit Ave',   'Floor 5',   'Portwell',  'CA', '90003', 'Urology');

INSERT INTO statetab (value, label) VALUES
    ('AZ', 'Arizona'), ('CA', 'California'), ('NV', 'Nevada'), ('OR', 'Oregon'), ('WA', 'Washington'),
    ('XX', 'Outside the country'), ('YY', 'Outside the country, residence known'), ('ZZ', 'Unknown');
INSERT INTO maritaltab (value, label) VALUES
    ('1', 'Single'), ('2', 'Married'), ('3', 'Separated'), ('4', 'Divorced'), ('5', 'Widowed'), ('9', 'Unknown');
INSERT INTO racetab (value, label) VALUES
    ('01', 'White'), ('02', 'Black'), ('03', 'American Indian or Alaska Native'), ('04', 'Chinese'),
    ('05', 'Japanese'), ('06', 'Filipino'), ('88', 'No further race documented'), ('99', 'Unknown');
INSERT INTO hispanictab (value, label) VALUES
    ('0', 'Not of Spanish or Hispanic origin'), ('1', 'Mexican'), ('2', 'Puerto Rican'), ('3', 'Cuban'),
    ('9', 'Unknown whether Spanish or not');
INSERT INTO sextab (value, label) VALUES
    ('1', 'Male'), ('2', 'Female'), ('3', 'Other'), ('9', 'Not stated');
INSERT INTO lateraltab (value, label) VALUES
    ('0', 'Not a paired site'), ('1', 'Right'), ('2', 'Left'), ('3', 'One side, unspecified'),
    ('4', 'Both sides'), ('9', 'Paired site, no information');
INSERT INTO gradetab (value, label) VALUES
    ('1', 'Grade I'), ('2', 'Grade II'), ('3', 'Grade III'), ('4', 'Grade IV'), ('9', 'Grade not determined');
INSERT INTO dxconfirmtab (value, label) VALUES
    ('1', 'Positive histology'), ('2', 'Positive cytology'), ('6', 'Direct visualisation'),
    ('7', 'Radiography'), ('8', 'Clinical diagnosis only'), ('9', 'Unknown');
INSERT INTO repsrctab (value, label) VALUES
    ('1', 'Hospital inpatient'), ('2', 'Radiation or chemotherapy facility'), ('3', 'Laboratory only'),
    ('4', 'Physician office'), ('6', 'Autopsy only'), ('7', 'Death certificate only');
INSERT INTO classcasetab (value, label) VALUES
    ('0', 'Diagnosed here, treated elsewhere'), ('1', 'Diagnosed and treated here'),
    ('2', 'Diagnosed elsewhere, treated here'), ('9', 'Unknown');
INSERT INTO payertab (value, label) VALUES
    ('01', 'Not insured'), ('02', 'Insured'), ('10', 'Public insurance'), ('99', 'Insurance status unknown');
INSERT INTO summstagetab (value, label) VALUES
    ('0', 'In situ'), ('1', 'Localized'), ('2', 'Regional, direct extension'), ('3', 'Regional, nodes only'),
    ('7', 'Distant'), ('9', 'Unknown');
INSERT INTO vitalstattab (value, label) VALUES
    ('0', 'Dead'), ('1', 'Alive');

-- Doctors with missing columns: the search shows their other cells.
INSERT INTO DOCTORQUERY (DOCID, LASTNAME, FIRSTNAME, ADDRESS1, ADDRESS2, CITY, State, ZIPCODE, SPECIALTY) VALUES
    ('42',       'FAIRWEATHER', NULL,  '5 Pier Road',  NULL, 'Portwell', 'CA', NULL,    'Hematology'),
    ('00067890', 'O''NEILL',    'ROSA', '21 Cove Lane', NULL, 'Dunmore',  'OR', '90111', NULL);
