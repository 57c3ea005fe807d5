-- The accounting table as the host's books hold it, with the index a ledger
-- is read by (year, then month). The demo database, the tests' fixtures and
-- the benchmark's ledgers are all made from this one definition; a loader
-- that wants the table without its index runs the first statement alone.
CREATE TABLE ACC_MAST (
  ACC_NO VARCHAR(10),
  ACC_NAME VARCHAR(40),
  r_AMOUNT NUMERIC(15,2),
  MM CHAR(2),
  yy VARCHAR(4));
CREATE INDEX ACC_MAST_YY_MM ON ACC_MAST (yy, MM);
