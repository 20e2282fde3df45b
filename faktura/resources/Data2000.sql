-- The invoice database "Data2000.mdb" as delivered: every table and column, with the rows a
-- first start expects. Built into the template beside the program at build time.
--
-- Conventions: Yes/No columns hold 0 or 1 and never NULL; text columns compare with the
-- Norwegian collation NORWEGIAN that every connection registers; dates are ISO text without time; keys never
-- reuse a deleted row's id; currency columns are rounded to 4 decimals by triggers.

CREATE TABLE Devared (
  FakturaID INTEGER PRIMARY KEY AUTOINCREMENT,
  BedriftID INTEGER,
  Type VARCHAR(20) COLLATE NORWEGIAN,
  Devared BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 CHECK (Devared IN (0, 1)),
  Kreditnota BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 CHECK (Kreditnota IN (0, 1)),
  Purring BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 CHECK (Purring IN (0, 1)),
  FakturaNr INTEGER,
  KreditnotaNr INTEGER,
  PurreNummer INTEGER,
  Kreditert BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 CHECK (Kreditert IN (0, 1)),
  Purret BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 CHECK (Purret IN (0, 1)),
  Betalt VARCHAR(5) COLLATE NORWEGIAN,
  SkrevetUt BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 CHECK (SkrevetUt IN (0, 1)),
  Dato DATE CHECK (Dato IS NULL OR (Dato GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND date(Dato, '+0 days') IS Dato)),
  Forfall DATE CHECK (Forfall IS NULL OR (Forfall GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND date(Forfall, '+0 days') IS Forfall)),
  Purredato DATE CHECK (Purredato IS NULL OR (Purredato GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND date(Purredato, '+0 days') IS Purredato)),
  KundeNr VARCHAR(10) COLLATE NORWEGIAN,
  Kunde VARCHAR(40) COLLATE NORWEGIAN,
  Adresse1 VARCHAR(30) COLLATE NORWEGIAN,
  Adresse2 VARCHAR(30) COLLATE NORWEGIAN,
  PostNr VARCHAR(6) COLLATE NORWEGIAN,
  Sted VARCHAR(30) COLLATE NORWEGIAN,
  DeresRef VARCHAR(30) COLLATE NORWEGIAN,
  VorRef VARCHAR(30) COLLATE NORWEGIAN,
  BetalingsBet VARCHAR(15) COLLATE NORWEGIAN,
  KID VARCHAR(25) COLLATE NORWEGIAN,
  Merknad TEXT COLLATE NORWEGIAN,
  LevAdr VARCHAR(250) COLLATE NORWEGIAN,
  LevDato DATE CHECK (LevDato IS NULL OR (LevDato GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND date(LevDato, '+0 days') IS LevDato))
);
CREATE INDEX Devared_FakturaNr ON Devared (FakturaNr);
CREATE INDEX Devared_BedriftID ON Devared (BedriftID, FakturaID);
CREATE INDEX Devared_Dato ON Devared (Dato);
-- The outstanding and overdue lists read the unpaid vouchers alone, in the order of the first and
-- by company and due date in the second.
CREATE INDEX Devared_Ubetalt ON Devared (FakturaNr) WHERE lower(Betalt) <> 'ja';
CREATE INDEX Devared_UbetaltForfall ON Devared (BedriftID, Forfall) WHERE lower(Betalt) <> 'ja';

CREATE TABLE Post (
  PostID INTEGER PRIMARY KEY AUTOINCREMENT,
  FakturaID INTEGER,
  FakturaNr INTEGER,
  VareNr VARCHAR(10) COLLATE NORWEGIAN,
  Beskrivelse VARCHAR(250) COLLATE NORWEGIAN,
  Antall DOUBLE,
  Enhet VARCHAR(10) COLLATE NORWEGIAN,
  Pris CURRENCY,
  Rabatt DOUBLE,
  RabattType VARCHAR(10) COLLATE NORWEGIAN,
  Mva DOUBLE,
  MvaProsent DOUBLE,
  MvaType VARCHAR(1) COLLATE NORWEGIAN,
  SumUMva DOUBLE,
  MvaSum DOUBLE,
  VareSum DOUBLE
);
-- The invoice window reads a voucher's lines and sums by FakturaID.
CREATE INDEX Post_FakturaID ON Post (FakturaID);

CREATE TABLE Kunde (
  KundeID INTEGER PRIMARY KEY AUTOINCREMENT,
  BedriftID INTEGER,
  KundeNr VARCHAR(10) COLLATE NORWEGIAN,
  Kunde VARCHAR(40) COLLATE NORWEGIAN,
  Adresse1 VARCHAR(30) COLLATE NORWEGIAN,
  Adresse2 VARCHAR(30) COLLATE NORWEGIAN,
  PostNr VARCHAR(6) COLLATE NORWEGIAN,
  Sted VARCHAR(30) COLLATE NORWEGIAN,
  Telefon VARCHAR(20) COLLATE NORWEGIAN,
  Faks VARCHAR(20) COLLATE NORWEGIAN,
  Mobil VARCHAR(20) COLLATE NORWEGIAN,
  Email VARCHAR(50) COLLATE NORWEGIAN,
  OrgNummer VARCHAR(20) COLLATE NORWEGIAN,
  Merknad TEXT COLLATE NORWEGIAN,
  Betalingsbet VARCHAR(15) COLLATE NORWEGIAN,
  Referanse VARCHAR(15) COLLATE NORWEGIAN
);

CREATE TABLE Vare (
  VareID INTEGER PRIMARY KEY AUTOINCREMENT,
  BedriftID INTEGER,
  VareNr VARCHAR(10) COLLATE NORWEGIAN,
  Beskrivelse VARCHAR(250) COLLATE NORWEGIAN,
  Pris DOUBLE,
  Enhet VARCHAR(10) COLLATE NORWEGIAN,
  Leverandor VARCHAR(50) COLLATE NORWEGIAN,
  Mva DOUBLE,
  MvaProsent DOUBLE
);

CREATE TABLE Bedrift (
  BedriftID INTEGER PRIMARY KEY AUTOINCREMENT,
  Navn VARCHAR(50) COLLATE NORWEGIAN,
  BesoksAdresse VARCHAR(50) COLLATE NORWEGIAN,
  PostAdresse VARCHAR(50) COLLATE NORWEGIAN,
  PostNr VARCHAR(10) COLLATE NORWEGIAN,
  Sted VARCHAR(50) COLLATE NORWEGIAN,
  Foretaksnummer VARCHAR(20) COLLATE NORWEGIAN,
  Telefon VARCHAR(20) COLLATE NORWEGIAN,
  Faks VARCHAR(20) COLLATE NORWEGIAN,
  Mobil VARCHAR(20) COLLATE NORWEGIAN,
  Logo BLOB,
  BrukLogo BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 CHECK (BrukLogo IN (0, 1)),
  MvaProsent INTEGER,
  Kontonummer VARCHAR(20) COLLATE NORWEGIAN,
  FakturaStart INTEGER,
  KreditnotaStart INTEGER,
  PurringStart INTEGER,
  KredittPrDager INTEGER,
  purregebyr CURRENCY,
  FakturaTekst TEXT COLLATE NORWEGIAN,
  TLTKunder BOOLEAN NOT NULL ON CONFLICT REPLACE DEFAULT 0 CHECK (TLTKunder IN (0, 1)),
  Epost VARCHAR(50) COLLATE NORWEGIAN,
  Internett VARCHAR(50) COLLATE NORWEGIAN
);

CREATE TABLE Poststed (
  Postnr INTEGER,
  Poststed VARCHAR(50) COLLATE NORWEGIAN
);

-- Key and value refuse more than 100 characters: the settings rely on the failure.
CREATE TABLE system (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  "key" VARCHAR(100) COLLATE NORWEGIAN CHECK (length("key") <= 100),
  value VARCHAR(100) COLLATE NORWEGIAN CHECK (length(value) <= 100)
);

CREATE TABLE tl_system (
  system_id INTEGER PRIMARY KEY AUTOINCREMENT,
  beskrivelse VARCHAR(100) COLLATE NORWEGIAN,
  info VARCHAR(100) COLLATE NORWEGIAN,
  versjon INTEGER,
  oppdatert DATE CHECK (oppdatert IS NULL OR (oppdatert GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' AND date(oppdatert, '+0 days') IS oppdatert))
);

CREATE TABLE betalingsbet (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  Tekst VARCHAR(15) COLLATE NORWEGIAN,
  dager INTEGER
);

-- Currency: REAL rounded to 4 decimals whoever writes it.
CREATE TRIGGER Post_Pris_insert AFTER INSERT ON Post WHEN NEW.Pris <> round(NEW.Pris, 4)
BEGIN UPDATE Post SET Pris = round(NEW.Pris, 4) WHERE PostID = NEW.PostID; END;
CREATE TRIGGER Post_Pris_update AFTER UPDATE OF Pris ON Post WHEN NEW.Pris <> round(NEW.Pris, 4)
BEGIN UPDATE Post SET Pris = round(NEW.Pris, 4) WHERE PostID = NEW.PostID; END;
CREATE TRIGGER Bedrift_purregebyr_insert AFTER INSERT ON Bedrift WHEN NEW.purregebyr <> round(NEW.purregebyr, 4)
BEGIN UPDATE Bedrift SET purregebyr = round(NEW.purregebyr, 4) WHERE BedriftID = NEW.BedriftID; END;
CREATE TRIGGER Bedrift_purregebyr_update AFTER UPDATE OF purregebyr ON Bedrift WHEN NEW.purregebyr <> round(NEW.purregebyr, 4)
BEGIN UPDATE Bedrift SET purregebyr = round(NEW.purregebyr, 4) WHERE BedriftID = NEW.BedriftID; END;

INSERT INTO system ("key", value) VALUES ('versjon', '3.0');

INSERT INTO betalingsbet (Tekst, dager) VALUES ('Omgående', 0);
INSERT INTO betalingsbet (Tekst, dager) VALUES ('Netto pr. 10 dg', 10);
INSERT INTO betalingsbet (Tekst, dager) VALUES ('Netto pr. 14 dg', 14);
INSERT INTO betalingsbet (Tekst, dager) VALUES ('Netto pr. 15 dg', 15);
INSERT INTO betalingsbet (Tekst, dager) VALUES ('Netto pr. 20 dg', 20);
INSERT INTO betalingsbet (Tekst, dager) VALUES ('Netto pr. 30 dg', 30);
INSERT INTO betalingsbet (Tekst, dager) VALUES ('Netto pr. 45 dg', 45);

INSERT INTO tl_system (beskrivelse, info, versjon, oppdatert) VALUES ('versjon', 'Init av 3.1', 11, date('now', 'localtime'));
INSERT INTO tl_system (beskrivelse, info, versjon, oppdatert) VALUES ('MvaUpdate2013', 'OK', 11, date('now', 'localtime'));

-- The one company; its data are entered in the settings dialog on the first start. The number
-- series start where the voucher administration starts them, so a first OK with only a name works.
INSERT INTO Bedrift (BedriftID, BrukLogo, TLTKunder, FakturaStart, PurringStart, KreditnotaStart)
VALUES (1, 0, 0, 10000, 100000, 900000);
