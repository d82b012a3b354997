-- Code-values database: the code tables behind the editor's pick lists,
-- look-up windows, code labels and doctor search. Every code table is read
-- only by the program. Names and codes compare without regard to case.
-- Yes/No columns hold -1 for true (the look-ups select "preferred = -1").

-- Reporting hospitals (the facility code of an abstract).
CREATE TABLE hospcodes (
    value TEXT NOT NULL COLLATE NOCASE,
    label TEXT
);
CREATE INDEX hospcodes_value ON hospcodes (value);

-- Primary sites (topography). Several rows may share a code: the preferred
-- row holds the preferred term, the others synonyms.
CREATE TABLE VexSites (
    value     TEXT    NOT NULL COLLATE NOCASE,
    label     TEXT,
    HelpID    INTEGER NOT NULL DEFAULT 0,
    preferred INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX VexSites_value ON VexSites (value);

-- Histologies of the two morphology editions: one row per code and
-- behaviour, with synonyms as for the sites.
CREATE TABLE Histology2 (
    value                 TEXT    NOT NULL COLLATE NOCASE,
    strHistologyBehaviour TEXT    NOT NULL COLLATE NOCASE,
    label                 TEXT,
    HelpID                INTEGER NOT NULL DEFAULT 0,
    preferred             INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX Histology2_value ON Histology2 (value, strHistologyBehaviour);
CREATE TABLE Histology3 (
    value                 TEXT    NOT NULL COLLATE NOCASE,
    strHistologyBehaviour TEXT    NOT NULL COLLATE NOCASE,
    label                 TEXT,
    HelpID                INTEGER NOT NULL DEFAULT 0,
    preferred             INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX Histology3_value ON Histology3 (value, strHistologyBehaviour);

-- Birth and death places.
CREATE TABLE Place_Birthtab (
    value     TEXT    NOT NULL COLLATE NOCASE,
    label     TEXT,
    preferred INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE Place_Deathtab (
    value     TEXT    NOT NULL COLLATE NOCASE,
    label     TEXT,
    preferred INTEGER NOT NULL DEFAULT 0
);

-- Counties by state; a state code of "*" applies to every state.
CREATE TABLE countytab (
    countystate TEXT NOT NULL COLLATE NOCASE,
    countynum   TEXT NOT NULL COLLATE NOCASE,
    countyname  TEXT
);
CREATE INDEX countytab_state ON countytab (countystate, countynum);

-- Physicians searched by the doctor query window.
CREATE TABLE DOCTORQUERY (
    DOCID     TEXT COLLATE NOCASE,
    LASTNAME  TEXT COLLATE NOCASE,
    FIRSTNAME TEXT COLLATE NOCASE,
    ADDRESS1  TEXT,
    ADDRESS2  TEXT,
    CITY      TEXT,
    State     TEXT,
    ZIPCODE   TEXT,
    SPECIALTY TEXT
);

-- Pick lists of the table-prompted fields of the control table: the field's
-- prompting value names its table.
CREATE TABLE statetab     (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
CREATE TABLE maritaltab   (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
CREATE TABLE racetab      (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
CREATE TABLE hispanictab  (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
CREATE TABLE sextab       (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
CREATE TABLE lateraltab   (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
CREATE TABLE gradetab     (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
CREATE TABLE dxconfirmtab (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
CREATE TABLE repsrctab    (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
CREATE TABLE classcasetab (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
CREATE TABLE payertab     (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
CREATE TABLE summstagetab (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
CREATE TABLE vitalstattab (value TEXT NOT NULL COLLATE NOCASE, label TEXT);
