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
