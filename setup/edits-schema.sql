-- Edits database: the named edit configurations of the program's edits
-- configuration windows, read back when the edits objects are set up.
-- Booleans are INTEGER 1/0; names compare without regard to case.

-- One row per named configuration. The default-flag columns (QNDefault for
-- this program, OVDefault for another application sharing the table) are
-- chosen by name when a configuration is loaded.
CREATE TABLE EditConfigOptions (
    configid      INTEGER PRIMARY KEY AUTOINCREMENT,
    ConfigName    TEXT    COLLATE NOCASE,
    QNDefault     INTEGER NOT NULL DEFAULT 0,
    OVDefault     INTEGER NOT NULL DEFAULT 0,
    DisplayName   TEXT    COLLATE NOCASE,
    EditSetName   TEXT    COLLATE NOCASE,
    SkipEmpty     INTEGER DEFAULT 0,
    SkipFail      INTEGER DEFAULT 0,
    SuppressWarn  INTEGER DEFAULT 0,
    RunOnSave     INTEGER NOT NULL DEFAULT 1,
    RunOnOpen     INTEGER NOT NULL DEFAULT 1,
    RunOnMove     INTEGER NOT NULL DEFAULT 1,
    RunMulti      INTEGER NOT NULL DEFAULT 1,
    RunSingle     INTEGER NOT NULL DEFAULT 1,
    LowerBDt      TEXT,       -- MMDDCCYY
    UpperDXDt     TEXT,       -- MMDDCCYY
    UpperFUDt     TEXT,       -- MMDDCCYY
    erroroption   INTEGER DEFAULT 0,
    cr_at_the_end INTEGER DEFAULT 0,
    outputversion INTEGER,
    CSCalculation INTEGER DEFAULT 0
);

-- The per-edit options of a configuration that differ from the edit set's.
CREATE TABLE EditConfigExceptions (
    ConfigID     INTEGER NOT NULL REFERENCES EditConfigOptions (configid) ON DELETE CASCADE,
    EditName     TEXT    NOT NULL COLLATE NOCASE,
    noskip       INTEGER DEFAULT 0,
    suppress     INTEGER DEFAULT 0,
    SkipEmpty    INTEGER DEFAULT 0,
    SkipFail     INTEGER DEFAULT 0,
    SuppressWarn INTEGER DEFAULT 0
);
CREATE INDEX EditConfigExceptionsByConfig ON EditConfigExceptions (ConfigID);

-- One row per distinct failing message text of an abstract in process, from
-- the first edit run on it until the bundle's results are accumulated. The
-- four list columns hold one comma-separated item per field of the message.
-- The database is shared by the installation's registrars: UserID says
-- whose abstract a row is about.
CREATE TABLE ImportEditResult (
    ID             INTEGER PRIMARY KEY AUTOINCREMENT,
    AbsRefID       INTEGER,
    RecordId       TEXT,
    EditSet        TEXT    COLLATE NOCASE,
    EditName       TEXT    COLLATE NOCASE,
    ErrorMessage   TEXT    COLLATE NOCASE,   -- up to 255 characters
    ErrFieldNumber TEXT,
    ErrorField     TEXT,
    OldValue       TEXT,
    NewValue       TEXT,
    Fix            INTEGER NOT NULL DEFAULT 0,
    status         INTEGER NOT NULL DEFAULT 0,
    OriginalError  INTEGER NOT NULL DEFAULT 0,
    RepHosp        TEXT,
    Disposition    TEXT    COLLATE NOCASE,
    errornumber    INTEGER,
    project        TEXT,
    UserID         TEXT,   -- the registrar whose store holds the abstract
    AccumulateBatch TEXT   -- the accumulation that is copying the row
);
CREATE INDEX ImportEditResultByAbstract ON ImportEditResult (AbsRefID);
-- Only the rows of an accumulation under way: a stored failure's insert
-- writes no entry here.
CREATE INDEX ImportEditResultByBatch ON ImportEditResult (AccumulateBatch) WHERE AccumulateBatch IS NOT NULL;
CREATE INDEX ImportEditResultByDisposition ON ImportEditResult (Disposition);
-- Only the rows stored before rows had an owner, until each is given to its
-- registrar at a login: a stored failure's insert writes no entry here.
CREATE INDEX ImportEditResultOwnerless ON ImportEditResult (AbsRefID) WHERE UserID IS NULL;

-- The original failures of a bundle's abstracts that another registrar
-- pulled back from the held store (and whose rows that registrar took
-- over) before the bundle's end: the detailed and summary reports of the
-- registrar whose bundle it is still list them, and the copies go with that
-- registrar's accumulation. ID is the row's own in ImportEditResult; Fix and
-- NewValue follow the row until it leaves that table.
CREATE TABLE tblHandedOverFailures (
    ID           INTEGER NOT NULL,
    UserID       TEXT    NOT NULL,   -- whose bundle: the registrar the row was taken from
    TakenBy      TEXT,               -- the registrar who pulled the abstract back
    BundleId     INTEGER,
    AbsRefID     INTEGER,
    EditSet      TEXT    COLLATE NOCASE,
    EditName     TEXT    COLLATE NOCASE,
    ErrorMessage TEXT    COLLATE NOCASE,
    ErrorField   TEXT,
    OldValue     TEXT,
    NewValue     TEXT,
    Fix          INTEGER NOT NULL DEFAULT 0,
    RepHosp      TEXT,
    PRIMARY KEY (UserID, AbsRefID, ID)
);

-- The oldest staging and conversion library versions this installation
-- accepts; one row, read at start-up.
CREATE TABLE versions (
    csversion               TEXT,
    naaccrconversionversion TEXT
);

-- Display types: named field sets of the editor's field grid. The id 9999
-- stands for the built-in "ALL FIELDS" entry and is never stored.
CREATE TABLE DisplayTypes (
    DISPLAYID   INTEGER NOT NULL PRIMARY KEY CHECK (DISPLAYID BETWEEN 1 AND 32767 AND DISPLAYID <> 9999),
    DISPLAYNAME TEXT    NOT NULL COLLATE NOCASE
);

-- The fields of a stored display type in FieldSequence order. Deleting a
-- type deletes its fields with it.
CREATE TABLE DISPLAYFIELDS (
    DisplayID      INTEGER NOT NULL REFERENCES DisplayTypes (DISPLAYID) ON DELETE CASCADE,
    NAACCR_Item_No INTEGER NOT NULL,
    FieldSequence  INTEGER NOT NULL,
    Protected      INTEGER DEFAULT 0,
    Invisible      INTEGER DEFAULT 0,
    defaultval     TEXT
);
CREATE INDEX DisplayFieldsByType ON DISPLAYFIELDS (DisplayID, FieldSequence);

-- Projects an abstract can belong to: project i is flag i of the record's
-- 20 project flags.
CREATE TABLE PROJECTS (
    ProjectId   INTEGER NOT NULL PRIMARY KEY,
    ProjectName TEXT    COLLATE NOCASE
);
