-- Tracking database: the one database every workstation shares. It hands out
-- bundle ids and abstract reference numbers, registers bundles and abstracts,
-- logs every processing step of an abstract, keeps the abstracts held for a
-- user, the reporting sources, the users and the administrator password, and
-- collects the edit results of finished bundles.
--
-- Booleans are INTEGER 1/0. Date-times are TEXT 'YYYY-MM-DD HH:MM:SS' and
-- dates TEXT 'YYYY-MM-DD' (local time), so they sort as they read. Names and
-- codes that are compared without regard to case are declared COLLATE NOCASE;
-- event descriptions are matched exactly and are not.

-- One-row counters. The value is the id the next registration receives;
-- bundle ids are written with seven digits in file names. Ids are taken and
-- the counter advanced inside one write transaction, so a workstation that
-- dies while it holds an id can never block the others; `Locked` is kept for
-- tools that read it and is 'N' at rest.
CREATE TABLE BundleID (
    BundleId INTEGER NOT NULL CHECK (BundleId BETWEEN 1 AND 10000000),
    Locked   TEXT    NOT NULL DEFAULT 'N'
);

CREATE TABLE AbsRefID (
    AbsRefID INTEGER NOT NULL CHECK (AbsRefID BETWEEN 1 AND 2147483647),
    Locked   TEXT    NOT NULL DEFAULT 'N'
);

-- One row per registered bundle. A bundle id is never registered twice.
CREATE TABLE Bundle_Registration (
    BundleId        INTEGER NOT NULL PRIMARY KEY,
    FileName        TEXT,              -- the bundle file's name without folders
    FileDate        TEXT,              -- last-written date-time of the file
    Abstractor      TEXT    COLLATE NOCASE,   -- user id of the user who took it in
    Source_Code     TEXT    COLLATE NOCASE,
    TimeStamp       TEXT,              -- when the file was examined
    Disposition     TEXT    COLLATE NOCASE,   -- 'Selected'
    UserSource_Code TEXT    COLLATE NOCASE,   -- the reporting source the user chose
    comment         TEXT
);

-- One row per registered abstract, with its identifying fields. An abstract
-- reference number is never registered twice.
CREATE TABLE Abstract_Registration (
    AbsRefID          INTEGER NOT NULL PRIMARY KEY,
    BundleId          INTEGER NOT NULL,
    LastName          TEXT    COLLATE NOCASE,
    FirstName         TEXT    COLLATE NOCASE,
    MiddleName        TEXT    COLLATE NOCASE,
    PrimarySite       TEXT    COLLATE NOCASE,
    Laterality        TEXT    COLLATE NOCASE,
    Histology         TEXT    COLLATE NOCASE,
    Behaviour         TEXT    COLLATE NOCASE,
    Abstractor        TEXT    COLLATE NOCASE,
    ReportingHospital TEXT    COLLATE NOCASE,
    MedicalRecordNo   TEXT    COLLATE NOCASE,
    DxState           TEXT    COLLATE NOCASE,
    DxCounty          TEXT    COLLATE NOCASE,
    DateOfBirth       TEXT,              -- date; empty when the record has none
    Ssn               TEXT,
    DateOfDx          TEXT,              -- date; empty when the record has none
    DateCreated       TEXT,
    DateOffLoaded     TEXT
);
CREATE INDEX Abstract_RegistrationByBundle ON Abstract_Registration (BundleId);

-- Each registered bundle's first abstract (the one of the lowest number) and
-- its names, written with the abstract's registration and removed with it:
-- a take-in finds the bundles registered with the same records as its file
-- by them.
CREATE TABLE Bundle_FirstAbstract (
    BundleId  INTEGER NOT NULL PRIMARY KEY,
    AbsRefID  INTEGER NOT NULL,
    LastName  TEXT    COLLATE NOCASE,
    FirstName TEXT    COLLATE NOCASE
);
CREATE INDEX Bundle_FirstAbstractByName ON Bundle_FirstAbstract (LastName, FirstName);

-- The processing events the system knows, looked up by exact description.
CREATE TABLE Process_Event_Description (
    Process_Event_Code INTEGER NOT NULL,
    Event_Description  TEXT    NOT NULL
);

-- The event log: one row per processing step of an abstract.
CREATE TABLE Abstract_Processing_Event (
    AbsRefID           INTEGER NOT NULL,
    process_event_code INTEGER NOT NULL,
    TimeStamp          TEXT,              -- local date-time of writing
    comment            TEXT,
    "User"             TEXT    COLLATE NOCASE   -- quoted: a reserved word of SQL servers
);
CREATE INDEX Abstract_Processing_EventByAbstract ON Abstract_Processing_Event (AbsRefID);

-- The held store: abstracts held for a user, visible from every workstation
-- until that user pulls them back. An abstract is held at most once.
CREATE TABLE tblProcessHeld (
    AbsRefID   INTEGER NOT NULL PRIMARY KEY,
    Abstract   TEXT,
    EditsError INTEGER DEFAULT 0,
    heldfor    TEXT    COLLATE NOCASE,
    HeldBy     TEXT    COLLATE NOCASE,
    DateHeld   TEXT                       -- 'mm/dd/yyyy'
);
CREATE INDEX tblProcessHeldByUser ON tblProcessHeld (heldfor);

-- The moves between the held store and a registrar's store that have written
-- their side of the held store: each abstract a hold put in or a pull took
-- out, under the random token its workstation noted before the move, written
-- in the same transaction. The rows of a move go once its workstation has
-- finished its own side.
CREATE TABLE tblHeldJournal (
    Token    TEXT    NOT NULL,
    AbsRefID INTEGER NOT NULL,
    PRIMARY KEY (Token, AbsRefID)
);

-- The known reporting sources.
CREATE TABLE Source_Ref (
    SourceId TEXT NOT NULL COLLATE NOCASE
);

-- The users. `userpassword` holds a salted slow hash of the password (an
-- argon2id string of libsodium's crypto_pwhash_str), never the password.
CREATE TABLE UserPassword (
    userid       TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,
    username     TEXT COLLATE NOCASE,
    userpassword TEXT
);

-- The administrator password, one row, held as a hash like the users'.
CREATE TABLE AdminPass (
    AdminPass TEXT
);

-- The edit results of finished bundles, appended to and never read by the
-- program. Each column takes the values of the ImportEditResult column it is
-- filled from, Null included.
CREATE TABLE editresults_accumulate (
    errornumber    INTEGER,
    errorfield     TEXT,
    errfieldnumber TEXT,
    errormessage   TEXT,
    fix            INTEGER,
    oldvalue       TEXT,
    newvalue       TEXT,
    editname       TEXT COLLATE NOCASE,
    editset        TEXT COLLATE NOCASE,
    project        TEXT,
    absrefid       INTEGER,
    status         INTEGER,
    disposition    TEXT COLLATE NOCASE,
    rephosp        TEXT,
    originalerror  INTEGER,
    bundleid       INTEGER
);

-- The accumulation batches whose copy has committed, each written in the
-- same transaction as its rows. The edits database notes a batch before its
-- copy; after a stop between the two databases the name found here says the
-- copy is done. A name is removed once its source rows are gone.
CREATE TABLE editresults_accumulate_batch (
    batch TEXT PRIMARY KEY
);
