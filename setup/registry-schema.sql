-- Registry database: the tables beside the case-record families.
-- The Abstracts, Patients and MedicalSum families (Abstracts, Abstracts_2,
-- ...) are generated from the control table's table masks by
-- quarnel_registryschema (tools/registry), which appends them to this file's
-- statements. Booleans are INTEGER 1/0; ids and codes compare without regard
-- to case where the old database did.

-- Id counters: the last number issued under each name.
CREATE TABLE BaseIDs (
    BaseIDName TEXT    NOT NULL PRIMARY KEY COLLATE NOCASE,
    BaseID     INTEGER NOT NULL DEFAULT 0
);

-- Fields critical for a project (bit projectID - 1 of the layout's mask).
CREATE TABLE CRITICALFIELDS (
    NAACCR_Item_No INTEGER NOT NULL,
    projectID      INTEGER NOT NULL,
    PRIMARY KEY (NAACCR_Item_No, projectID)
);

-- Display sets: a named selection of fields for a field grid.
CREATE TABLE Display (
    DisplayID INTEGER NOT NULL PRIMARY KEY,
    Name      TEXT    NOT NULL COLLATE NOCASE
);

CREATE TABLE displayfields (
    displayid      INTEGER NOT NULL REFERENCES Display (DisplayID),
    NAACCR_Item_no TEXT    NOT NULL,
    "Default"      TEXT    NOT NULL DEFAULT '',
    Protected      INTEGER NOT NULL DEFAULT 0,
    FieldSequence  INTEGER NOT NULL,
    Invisible      INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (displayid, NAACCR_Item_no)
);

-- Table locks: one row per lockable table, named by a three-character code.
-- LOCKSTATUS "L" locked, "U" unlocked.
CREATE TABLE LOCKMANAGER (
    TABLENAME  TEXT NOT NULL PRIMARY KEY,
    LOCKSTATUS TEXT,
    USERID     TEXT NOT NULL DEFAULT ''
);

-- Users of the registry, named in lock messages.
CREATE TABLE USERS (
    USERID TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,
    NAME   TEXT NOT NULL
);

-- Patient matching: the compared fields (match expressions with their
-- weights), the blocking rules and the cutoff score.
CREATE TABLE tblMatchingParameters (
    ID                    INTEGER PRIMARY KEY,
    FieldName             TEXT    NOT NULL,
    Weight                REAL    NOT NULL,
    MissingValues         TEXT,
    ExactMatch            INTEGER NOT NULL,
    StringComparatorParam INTEGER,
    AliasName             TEXT,
    "ignore"              INTEGER
);

CREATE TABLE tblBlockingParameters (
    ID            INTEGER PRIMARY KEY,
    AbstractField TEXT NOT NULL,
    PatientField  TEXT NOT NULL,
    ignorevalues  TEXT
);

CREATE TABLE tblTLCParameters (
    PotentialPatientMatch INTEGER NOT NULL
);
