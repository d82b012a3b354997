-- The in-process store: the program carries this schema built in and makes
-- each user's store from it at the user's first login; a login refuses a
-- store whose schema holds anything else (beside the tables the program
-- makes on first use, and the forms earlier versions gave its own). It
-- holds the abstracts of the bundle being worked on, those set aside until
-- the bundle is released, the one-row status record and the release's work
-- list. Booleans are INTEGER 1/0.
--
-- An abstract's row (about 6.7 KB) fits whole in one 8 KB page: reading its
-- count or sort value, or storing a new count, touches that page alone
-- instead of a chain of overflow pages.
PRAGMA page_size = 8192;

-- The abstracts in process. An abstract is in process at most once.
CREATE TABLE tblProcessHeld (
    AbsRefID       INTEGER NOT NULL PRIMARY KEY,
    Abstract       TEXT,
    EditsError     INTEGER DEFAULT 0,
    PrevEditsError INTEGER DEFAULT 0,
    SortFieldValue TEXT    DEFAULT ''
);
-- The working order with each abstract's count: the editor's lists of all and
-- of erring abstracts are read from it without reading the abstracts.
CREATE INDEX IF NOT EXISTS tblProcessHeldInOrder ON tblProcessHeld (SortFieldValue, AbsRefID, EditsError);

-- Abstracts set aside as held ('H') or rejected ('R') until the release.
CREATE TABLE tblProcessHeldTemp (
    AbsRefID   INTEGER NOT NULL,
    Abstract   TEXT,
    EditsError INTEGER DEFAULT 0,
    Status     TEXT    COLLATE NOCASE,
    heldfor    TEXT    COLLATE NOCASE,
    HeldBy     TEXT    COLLATE NOCASE,
    DateHeld   TEXT                       -- 'mm/dd/yyyy'
);
CREATE INDEX tblProcessHeldTempByAbstract ON tblProcessHeldTemp (AbsRefID);

-- The status record: exactly one row.
CREATE TABLE AbsStatus (
    held           INTEGER NOT NULL DEFAULT 0,
    SortField      TEXT    COLLATE NOCASE DEFAULT '',
    ActiveBundleId INTEGER DEFAULT 0,
    Released       INTEGER NOT NULL DEFAULT 0,
    TextEdit       INTEGER NOT NULL DEFAULT 1
);
INSERT INTO AbsStatus (held, SortField, ActiveBundleId, Released, TextEdit) VALUES (0, '', 0, 0, 1);

-- The release's work list: one row per releasable abstract of a user.
-- BundleId is text: the release compares it as text.
CREATE TABLE Temp (
    AbsRefID INTEGER NOT NULL,
    BundleId TEXT,
    FileName TEXT,
    User     TEXT COLLATE NOCASE
);
CREATE INDEX TempByUser ON Temp (User, BundleId);

-- The reference numbers of a registration batch on its way in (no
-- transaction spans this store and the tracking database): the batch's
-- abstracts are written into tblProcessHeld together with these rows, then
-- registered in the tracking database, then these rows are deleted.
-- Rows found here at a later start are deleted when their abstracts are
-- registered, and taken out of tblProcessHeld with them when not. (Made on
-- first use in stores made from an older schema.)
CREATE TABLE tblTransferJournal (
    AbsRefID INTEGER NOT NULL PRIMARY KEY
);
