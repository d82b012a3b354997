-- The registry checks (bench/registry-checks.txt) in Lua 5.4, as a Lua
-- programmer writes them for speed, for LuaComparisonBench: fields are read as
-- bytes of the record and numbers from their digits, names are walked byte by
-- byte between their trimmed ends, keys are built only where a table is
-- looked up, tables are sets made once, each date is read once per edit, and
-- no closure is made while the edits run. Every edit answers what the engine
-- answers on the bench's records (the bench checks it): 0 failed, 1 passed,
-- 2 warning.
--
-- The host sets FIELDS (S name -> {start, length}) and TODAY (YYYYMMDD)
-- before it runs this chunk; the chunk answers the function that runs every
-- edit on one record and the tables of failures and warnings per edit.

local sub, byte = string.sub, string.byte
local shared = require("LuaEdits")
local at, set, blankAt = shared.at, shared.set, shared.blankAt
local readDate, validDate, daydiff = shared.readDate, shared.validDate, shared.daydiff

local FAIL, PASS, WARNING = 0, 1, 2
local BLANK, TAB, CR, LF, ZERO, NINE = 32, 9, 13, 10, 48, 57
local UPPER_A, UPPER_Z = 65, 90
local HYPHEN, APOSTROPHE = 45, 39

-- Whether rec[i..j] holds only digits.
local function digitsAt(rec, i, j)
  for k = i, j do
    local c = byte(rec, k)
    if c < ZERO or c > NINE then return false end
  end
  return true
end

-- The decimal value of rec[i..j], all digits.
local function number(rec, i, j)
  local n = 0
  for k = i, j do n = n * 10 + byte(rec, k) - ZERO end
  return n
end

-- The ends of rec[i..j] trimmed as trim(text, 2) trims: blanks and line ends
-- behind, blanks and tabs in front (j < i when nothing is left).
local function trimmed(rec, i, j)
  while j >= i do
    local c = byte(rec, j)
    if c ~= BLANK and c ~= CR and c ~= LF then break end
    j = j - 1
  end
  while i <= j do
    local c = byte(rec, i)
    if c ~= BLANK and c ~= TAB then break end
    i = i + 1
  end
  return i, j
end

-- Whether rec[i1..j1] and rec[i2..j2] hold the same bytes.
local function sameBytes(rec, i1, j1, i2, j2)
  if j1 - i1 ~= j2 - i2 then return false end
  for k = 0, j1 - i1 do
    if byte(rec, i1 + k) ~= byte(rec, i2 + k) then return false end
  end
  return true
end

-- Tables -----------------------------------------------------------------------

local COUNTIES = set([[AK020 AK090 CA001 CA023 CA037 CA075 CA085 CO031 FL086 GA121 IL031 MA025 MI163 NY005
  NY047 NY061 OH035 OR051 PA101 TX201 TX453 WA033 WA053]])
local SITEHIST = set("C50959 C50980 C61850 C61852 C53850 C44980 C42814 C42850 C77872 C34874 C18850")
local UNUSUAL = set("18-87 34-87 50-87 50-95 61-95 34-95 20-87")
local RACES = set([[01 02 03 04 05 06 07 08 10 11 12 13 14 15 16 17 20 21 22 25 26 27 28 30 31 32
  96 97 98 99]])
local FACILITY = set([[AK100021 CA100234 CA100711 CA200456 CA300012 CO100877 FL200310 GA100045 IL100990
  MA100120 MI100066 NY100500 NY200501 NY300777 OH100404 OR100042 PA100808 TX100123 TX200321 WA100333
  WA200030]])

-- The edits --------------------------------------------------------------------

local BirthDate = at("BirthDate")
local DxDate = at("DxDate")
local FirstContact, FirstContact2 = at("DateFirstContact")
local LastContact = at("DateLastContact")
local Surgery = at("RxDateSurgery")
local Radiation = at("RxDateRadiation")
local Chemo = at("RxDateChemo")
local Hormone = at("RxDateHormone")
local State1, State2 = at("DxState")
local County1, County2 = at("DxCounty")
local PSite1, PSite2 = at("PSite")
local Hist1, Hist2 = at("HistTypeICDO3")
local Beh1 = at("BehaviorICDO3")
local Grade1 = at("Grade")
local Conf1 = at("DxConfirmation")
local Lat1 = at("Lateral")
local Last1, Last2 = at("LastName")
local Maiden1, Maiden2 = at("NameMaiden")
local Sex1 = at("Sex")
local Marital1 = at("MaritalStatus")
local Race1, Race2, Race3, Race4, Race5 = at("Race1"), at("Race2"), at("Race3"), at("Race4"), at("Race5")
local Tract1, Tract2 = at("CensusTract2000")
local Rep1, Rep2 = at("RepHosp")
assert(FIELDS.DxState[2] == 2 and FIELDS.DxCounty[2] == 3 and FIELDS.PSite[2] == 4
       and FIELDS.HistTypeICDO3[2] == 4 and FIELDS.BehaviorICDO3[2] == 1 and FIELDS.Grade[2] == 1
       and FIELDS.DxConfirmation[2] == 1 and FIELDS.Lateral[2] == 1 and FIELDS.Sex[2] == 1
       and FIELDS.MaritalStatus[2] == 1 and FIELDS.Race1[2] == 2 and FIELDS.Race5[2] == 2
       and FIELDS.CensusTract2000[2] == 6 and FIELDS.RepHosp[2] == 10, "field widths")

-- Treatment Intervals: 1 when the treatment date at `first` is valid and
-- outside 0..high days after the diagnosis.
local function late(rec, first, dx, high)
  local d, s = readDate(rec, first)
  if validDate(d, s) ~= 0 then return 0 end
  local days = daydiff(dx, d, 1)
  if days < 0 or days > high then return 1 end
  return 0
end

-- Race codes: the two bytes at `first` are `a` and `b`.
local function isCode(rec, first, a, b)
  local x, y = byte(rec, first, first + 1)
  return x == a and y == b
end
local function raceKnown(rec, first) return RACES[sub(rec, first, first + 1)] ~= nil end
local function sameRace(rec, p, q)
  local a, b = byte(rec, p, p + 1)
  local c, d = byte(rec, q, q + 1)
  return a == c and b == d
end

local edits = {
  -- Date Order
  function(rec)
    local dx, ds = readDate(rec, DxDate)
    if validDate(dx, ds) ~= 0 then return PASS end
    local birth, bs = readDate(rec, BirthDate)
    if validDate(birth, bs) == 0 and birth > dx then return FAIL end
    local first, firstOk = 0, false
    if not blankAt(rec, FirstContact, FirstContact2) then
      local fs
      first, fs = readDate(rec, FirstContact)
      if validDate(first, fs) ~= 0 then return FAIL end
      firstOk = true
      if first < dx and daydiff(first, dx, 1) > 90 then return WARNING end
    end
    local last, ls = readDate(rec, LastContact)
    if validDate(last, ls) == 0 then
      if last < dx then return FAIL end
      if firstOk and last < first then return FAIL end
    end
    return PASS
  end,
  -- Treatment Intervals
  function(rec)
    local dx, ds = readDate(rec, DxDate)
    if validDate(dx, ds) ~= 0 then return PASS end
    local n = late(rec, Surgery, dx, 365) + late(rec, Radiation, dx, 365) + late(rec, Chemo, dx, 365)
              + late(rec, Hormone, dx, 730)
    if n > 1 then return FAIL end
    if n == 1 then return WARNING end
    return PASS
  end,
  -- County at Diagnosis
  function(rec)
    if blankAt(rec, County1, County2) then return FAIL end
    local c1, c2, c3 = byte(rec, County1, County2)
    if c1 == NINE and c2 == NINE and c3 == NINE then return PASS end
    if not digitsAt(rec, County1, County2) then return FAIL end
    if blankAt(rec, State1, State2) then return FAIL end
    if not COUNTIES[sub(rec, State1, State2) .. sub(rec, County1, County2)] then return FAIL end
    return PASS
  end,
  -- Site and Histology
  function(rec)
    if byte(rec, PSite1) ~= 67 or not digitsAt(rec, PSite1 + 1, PSite2) or not digitsAt(rec, Hist1, Hist2) then
      return PASS
    end
    if SITEHIST[sub(rec, PSite1, PSite1 + 2) .. sub(rec, Hist1, Hist1 + 2)] then return FAIL end
    if UNUSUAL[sub(rec, PSite1 + 1, PSite1 + 2) .. "-" .. sub(rec, Hist1, Hist1 + 1)] then return WARNING end
    return PASS
  end,
  -- Laterality
  function(rec)
    if byte(rec, PSite1) ~= 67 or not digitsAt(rec, PSite1 + 1, PSite2) then return FAIL end
    local lat = byte(rec, Lat1) - ZERO
    if lat < 0 or lat > 9 then return FAIL end
    local site = number(rec, PSite1 + 1, PSite2)
    local paired = (site >= 500 and site <= 509) or (site >= 340 and site <= 349 and site ~= 342)
                   or (site >= 690 and site <= 699) or site == 569 or site == 649 or site == 659
                   or site == 739 or site == 740 or site == 300 or site == 301
    if paired then
      if lat == 0 then return FAIL end
      if lat == 5 and (site < 690 or site > 699) then return FAIL end
      if lat == 9 then return WARNING end
    elseif lat ~= 0 then
      if lat ~= 9 then return FAIL end
      return WARNING
    end
    return PASS
  end,
  -- Last Name Characters
  function(rec)
    local i, j = trimmed(rec, Last1, Last2)
    if j < i then return FAIL end
    local letters, seps = 0, 0
    for k = i, j do
      local c = byte(rec, k)
      if c >= UPPER_A and c <= UPPER_Z then
        letters = letters + 1
      elseif c == BLANK or c == HYPHEN or c == APOSTROPHE then
        seps = seps + 1
      else
        return FAIL
      end
    end
    if letters < 2 or seps > 2 then return WARNING end
    return PASS
  end,
  -- Maiden Name
  function(rec)
    if blankAt(rec, Maiden1, Maiden2) then return PASS end
    if byte(rec, Sex1) ~= ZERO + 2 then return WARNING end
    local i, j = trimmed(rec, Maiden1, Maiden2)
    local li, lj = trimmed(rec, Last1, Last2)
    if sameBytes(rec, i, j, li, lj) and byte(rec, Marital1) == ZERO + 1 then return WARNING end
    for k = i, j do
      local c = byte(rec, k)
      if c == 65 or c == 69 or c == 73 or c == 79 or c == 85 or c == 89 then return PASS end
    end
    return FAIL
  end,
  -- Race Codes
  function(rec)
    if not raceKnown(rec, Race1) then return FAIL end
    if isCode(rec, Race1, NINE, NINE) then
      if isCode(rec, Race2, NINE, NINE) and isCode(rec, Race3, NINE, NINE) and isCode(rec, Race4, NINE, NINE)
         and isCode(rec, Race5, NINE, NINE) then
        return PASS
      end
      return FAIL
    end
    local EIGHT = ZERO + 8
    if isCode(rec, Race2, EIGHT, EIGHT) then
      if isCode(rec, Race3, EIGHT, EIGHT) and isCode(rec, Race4, EIGHT, EIGHT) and isCode(rec, Race5, EIGHT, EIGHT) then
        return PASS
      end
      return FAIL
    end
    if not raceKnown(rec, Race2) or isCode(rec, Race2, NINE, NINE) then return FAIL end
    if sameRace(rec, Race1, Race2) then return FAIL end
    if not isCode(rec, Race3, EIGHT, EIGHT) then
      if not raceKnown(rec, Race3) or isCode(rec, Race3, NINE, NINE) then return FAIL end
      if sameRace(rec, Race3, Race1) or sameRace(rec, Race3, Race2) then return WARNING end
    end
    if not isCode(rec, Race4, EIGHT, EIGHT) or not isCode(rec, Race5, EIGHT, EIGHT) then return WARNING end
    return PASS
  end,
  -- Census Tract
  function(rec)
    if blankAt(rec, Tract1, Tract2) then return PASS end
    if not digitsAt(rec, Tract1, Tract2) then return FAIL end
    local whole, part = number(rec, Tract1, Tract1 + 3), number(rec, Tract1 + 4, Tract2)
    if (whole == 0 and part == 0) or (whole == 9999 and part == 99) then return PASS end
    if whole == 0 or part > 98 then return FAIL end
    if whole >= 9400 and whole <= 9499 then
      if part ~= 0 then return WARNING end
    elseif whole > 9899 then
      return FAIL
    end
    return PASS
  end,
  -- Reporting Facility
  function(rec)
    if blankAt(rec, Rep1, Rep2) or not digitsAt(rec, Rep1, Rep2) then return FAIL end
    if not FACILITY[sub(rec, State1, State2) .. sub(rec, Rep1, Rep1 + 5)] then return WARNING end
    local unit = number(rec, Rep1 + 6, Rep2)
    if unit == 0 or unit > 5000 then return FAIL end
    return PASS
  end,
  -- Grade and Behavior
  function(rec)
    if not digitsAt(rec, Hist1, Hist2) then return FAIL end
    local beh, grade = byte(rec, Beh1) - ZERO, byte(rec, Grade1) - ZERO
    if beh < 0 or beh > 9 or grade < 0 or grade > 9 then return FAIL end
    local group = number(rec, Hist1, Hist1 + 2)
    local conf = byte(rec, Conf1) - ZERO
    if conf < 0 or conf > 9 then conf = 0 end
    if group >= 959 and group <= 972 then
      if (grade < 5 or grade > 8) and grade ~= 9 then return FAIL end
      if beh ~= 3 then return FAIL end
    elseif group >= 980 and group <= 994 then
      if grade ~= 9 and grade < 5 then return FAIL end
    else
      if grade > 4 and grade ~= 9 then return FAIL end
      if beh == 2 then
        if conf ~= 1 and conf ~= 2 and conf ~= 4 then return FAIL end
        if grade == 4 then return WARNING end
      end
    end
    if beh > 3 then return FAIL end
    return PASS
  end,
}

return shared.runner(edits)
