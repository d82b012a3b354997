-- Control database: the NAACCR layout versions, their record lengths and the
-- control table of each version (one row per field of the record layout).
-- Booleans are INTEGER 1/0; names and codes compare without regard to case.

CREATE TABLE NAACCRParameters (
    NAACCRVersion      INTEGER NOT NULL PRIMARY KEY,
    ControlTableName   TEXT    NOT NULL COLLATE NOCASE,
    NAACCRDATAEXCHG    TEXT    NOT NULL,
    NAACCRGLOBALVALUES TEXT    NOT NULL,
    NAACCRMetaFile     TEXT    NOT NULL,
    "current"          INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE "NAACCR Versions" (
    VersionID       TEXT    NOT NULL PRIMARY KEY COLLATE NOCASE,
    LenAbstract     INTEGER NOT NULL,
    LenIncidence    INTEGER NOT NULL,
    LenConfidential INTEGER NOT NULL,
    ColVersionID    INTEGER NOT NULL,
    ColRecType      INTEGER NOT NULL,
    ColProjects     INTEGER NOT NULL
);

-- Control table of version 10. The installation fills it from the field
-- description setup/naaccr10-fields.tsv.
CREATE TABLE NAACCR10Control (
    NAACCR_Item_No  INTEGER NOT NULL,
    FieldName       TEXT    NOT NULL COLLATE NOCASE,
    ColumnStart     INTEGER,
    FieldLength     INTEGER,
    Description     TEXT,
    Prompting       TEXT    COLLATE NOCASE,
    Justification   TEXT    COLLATE NOCASE,
    Protected       INTEGER NOT NULL DEFAULT 0,
    patGrid         INTEGER NOT NULL DEFAULT 0,
    medGrid         INTEGER NOT NULL DEFAULT 0,
    tavabsgrid      INTEGER NOT NULL DEFAULT 0,
    tavabstable     INTEGER,
    pattable        INTEGER,
    MedTable        INTEGER,
    UnknownValues   TEXT,
    PromptingValue  TEXT,
    CTL_Array_tav   INTEGER NOT NULL DEFAULT 0,
    CTL_Array_ov    INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX NAACCR10Control_ColumnStart ON NAACCR10Control (ColumnStart);
CREATE INDEX NAACCR10Control_Item ON NAACCR10Control (NAACCR_Item_No);

-- Note lines shown in the pick list of fields prompted with "M"; the field's
-- prompting value names its MsgID.
CREATE TABLE Messages (
    MsgID   TEXT    NOT NULL COLLATE NOCASE,
    MsgSeq  INTEGER NOT NULL,
    message TEXT
);
CREATE INDEX Messages_MsgID ON Messages (MsgID, MsgSeq);

-- Birth and death place codes listed by the editor's Tables button.
CREATE TABLE Place_Birthtab (
    value     TEXT    COLLATE NOCASE,
    label     TEXT,
    preferred INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE Place_Deathtab (
    value     TEXT    COLLATE NOCASE,
    label     TEXT,
    preferred INTEGER NOT NULL DEFAULT 0
);
