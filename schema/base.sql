-- Base tables of the shipped patient database. Columns added later by the program's schema
-- upkeep (lb, SISGS, exam_1..exam_140, exam_c1..exam_c140, MESDATA0..4, EXAM_SKIN) are not here;
-- exam_dates is, and the upkeep adds it only to files made before it.
SET TERM ^ ;

CREATE SEQUENCE gen_users_id^
CREATE SEQUENCE gen_groops_id^
CREATE SEQUENCE gen_exams_id^

CREATE TABLE users (
  user_id       INTEGER NOT NULL PRIMARY KEY,
  user_name     VARCHAR(250) CHARACTER SET UTF8,
  user_extid    VARCHAR(20) CHARACTER SET UTF8,
  user_groop_id INTEGER DEFAULT 0,
  user_sex      INTEGER,
  user_del      INTEGER DEFAULT 0
)^

CREATE TABLE groops (
  groop_id   INTEGER NOT NULL PRIMARY KEY,
  groop_name VARCHAR(250) CHARACTER SET UTF8
)^

CREATE TABLE exams (
  exam_id     INTEGER NOT NULL PRIMARY KEY,
  user_id     INTEGER,
  exam_sex    INTEGER,
  exam_age    INTEGER,
  exam_weight INTEGER,
  exam_pulse  INTEGER,
  exam_breath INTEGER,
  exam_atd    DOUBLE PRECISION,
  exam_lsa    DOUBLE PRECISION,
  exam_psa    DOUBLE PRECISION,
  exam_lpv    DOUBLE PRECISION,
  exam_ppv    DOUBLE PRECISION,
  exam_abd    DOUBLE PRECISION,
  exam_stab   VARCHAR(10) CHARACTER SET UTF8,
  exam_date   DATE DEFAULT CURRENT_DATE,
  exam_time   TIME DEFAULT CURRENT_TIME,
  exam_www    INTEGER DEFAULT 0,
  exam_podsk  BLOB SUB_TYPE TEXT CHARACTER SET UTF8,
  exam_diagn  VARCHAR(5000) CHARACTER SET UTF8
)^

CREATE INDEX idx_users_groop ON users (user_groop_id)^
CREATE INDEX idx_exams_user ON exams (user_id)^
CREATE INDEX idx_exams_date ON exams (exam_date)^

-- A missing key is assigned in increasing order; a key given explicitly is stored unchanged
-- and moves the sequence past it, so later assigned keys never collide with it.
CREATE TRIGGER users_bi FOR users ACTIVE BEFORE INSERT POSITION 0 AS
DECLARE cur BIGINT;
BEGIN
  IF (NEW.user_id IS NULL) THEN
    NEW.user_id = NEXT VALUE FOR gen_users_id;
  ELSE BEGIN
    cur = GEN_ID(gen_users_id, 0);
    IF (NEW.user_id > cur) THEN cur = GEN_ID(gen_users_id, NEW.user_id - cur);
  END
END^

CREATE TRIGGER groops_bi FOR groops ACTIVE BEFORE INSERT POSITION 0 AS
DECLARE cur BIGINT;
BEGIN
  IF (NEW.groop_id IS NULL) THEN
    NEW.groop_id = NEXT VALUE FOR gen_groops_id;
  ELSE BEGIN
    cur = GEN_ID(gen_groops_id, 0);
    IF (NEW.groop_id > cur) THEN cur = GEN_ID(gen_groops_id, NEW.groop_id - cur);
  END
END^

CREATE TRIGGER exams_bi FOR exams ACTIVE BEFORE INSERT POSITION 0 AS
DECLARE cur BIGINT;
BEGIN
  IF (NEW.exam_id IS NULL) THEN
    NEW.exam_id = NEXT VALUE FOR gen_exams_id;
  ELSE BEGIN
    cur = GEN_ID(gen_exams_id, 0);
    IF (NEW.exam_id > cur) THEN cur = GEN_ID(gen_exams_id, NEW.exam_id - cur);
  END
  IF (NEW.exam_date IS NULL) THEN NEW.exam_date = CURRENT_DATE;
  IF (NEW.exam_time IS NULL) THEN NEW.exam_time = CURRENT_TIME;
END^

-- Key, patient and date of every examination, kept in step by the triggers below: the date filter
-- reads these instead of the wide examination records.
CREATE TABLE exam_dates (
  exam_id   INTEGER NOT NULL PRIMARY KEY,
  user_id   INTEGER,
  exam_date DATE
)^

CREATE INDEX idx_exam_dates_date ON exam_dates (exam_date)^

CREATE TRIGGER exams_ai FOR exams ACTIVE AFTER INSERT POSITION 0 AS
BEGIN
  INSERT INTO exam_dates (exam_id, user_id, exam_date) VALUES (NEW.exam_id, NEW.user_id, NEW.exam_date);
END^

CREATE TRIGGER exams_au FOR exams ACTIVE AFTER UPDATE POSITION 0 AS
BEGIN
  IF (NEW.exam_id IS DISTINCT FROM OLD.exam_id OR NEW.user_id IS DISTINCT FROM OLD.user_id
      OR NEW.exam_date IS DISTINCT FROM OLD.exam_date) THEN
    UPDATE exam_dates SET exam_id = NEW.exam_id, user_id = NEW.user_id, exam_date = NEW.exam_date
      WHERE exam_id = OLD.exam_id;
END^

CREATE TRIGGER exams_ad FOR exams ACTIVE AFTER DELETE POSITION 0 AS
BEGIN
  DELETE FROM exam_dates WHERE exam_id = OLD.exam_id;
END^

SET TERM ; ^
COMMIT;
