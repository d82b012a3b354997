-- The field checks (bench/field-checks.txt) in Lua 5.4, as a Lua programmer
-- writes them for speed, for LuaComparisonBench: fields are read as bytes of
-- the record where a byte will do and as substrings only where a text is
-- wanted, code tables are sets made once, the table the surgery edit walks is
-- read once into ranges per site group, each date is read once per edit, and
-- no closure is made while the edits run. Every edit answers what the engine
-- answers on the bench's records (the bench checks it): 0 failed, 1 passed,
-- 2 warning.
--
-- The host sets FIELDS (S name -> {start, length}) and TODAY (YYYYMMDD)
-- before it runs this chunk; the chunk answers the function that runs every
-- edit on one record and the tables of failures and warnings per edit.

local sub, find, byte = string.sub, string.find, string.byte
local shared = require("LuaEdits")
local at, set, blankAt = shared.at, shared.set, shared.blankAt

local FAIL, PASS, WARNING = 0, 1, 2
local BLANK, ZERO, NINE = 32, 48, 57
local UPPER_A, UPPER_Z = 65, 90
local HYPHEN, APOSTROPHE = 45, 39

-- The last position of rec[i..j] that is not a blank (i - 1 when none).
local function lastNonBlank(rec, i, j)
  while j >= i and byte(rec, j) == BLANK do j = j - 1 end
  return j
end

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

-- Dates ------------------------------------------------------------------------

local readDate, validDate, daydiff = shared.readDate, shared.validDate, shared.daydiff

-- Tables -----------------------------------------------------------------------

local STZIP = set("AK9 AL3 AZ8 CA9 CO8 FL3 GA3 IL6 MA0 MI4 NY0 NY1 OH4 OR9 PA1 TX7 WA9")
local SITES = set([[C000 C019 C069 C160 C180 C189 C209 C220 C250 C340 C341 C349 C421 C440 C441 C445 C449
  C500 C504 C509 C530 C539 C569 C619 C649 C679 C690 C699 C710 C739 C770 C779 C809]])
local HISTO = set("8000 8010 8070 8140 8500 8520 8720 8743 8771 8800 9380 9590 9650 9680 9732 9800 9861")
-- RXSURG.DBF read once: site group -> {low1, high1, low2, high2, ...}.
local RXSURG = {}
for group, low, high in string.gmatch([[00 10 27  16 10 80  18 10 80  34 12 80  44 10 47  50 19 76
  53 10 61  61 19 70  77 10 27]], "(%d%d) (%d%d) (%d%d)") do
  local ranges = RXSURG[group] or {}
  ranges[#ranges + 1] = tonumber(low)
  ranges[#ranges + 1] = tonumber(high)
  RXSURG[group] = ranges
end

-- The edits --------------------------------------------------------------------

local Last1, Last2 = at("LastName")
local First1, First2 = at("FirstName")
local Middle1, Middle2 = at("MiddleName")
local Ssn1, Ssn2 = at("SocSec")
local Mrn1, Mrn2 = at("MedRecNum")
local Phone1, Phone2 = at("Telephone")
local State1, State2 = at("DxState")
local Postal1, Postal2 = at("AddrDxPostal")
local BirthDate = at("BirthDate")
local DxDate = at("DxDate")
local LastContact = at("DateLastContact")
local Surgery = at("RxDateSurgery")
local Radiation = at("RxDateRadiation")
local Chemo = at("RxDateChemo")
local Age1 = at("AgeDx")
local PSite1, PSite2 = at("PSite")
local Hist1, Hist2 = at("HistTypeICDO3")
local Size1, Size2 = at("EODTumorSize")
local Pos1, Pos2 = at("EODNodPos")
local Exam1, Exam2 = at("EODNodExam")
local City1, City2 = at("AddrDxCity")
local Surg1, Surg2 = at("RxSummSurgPrim")
assert(FIELDS.SocSec[2] == 9 and FIELDS.Telephone[2] == 10 and FIELDS.AddrDxPostal[2] == 9
       and FIELDS.DxState[2] == 2 and FIELDS.PSite[2] == 4 and FIELDS.HistTypeICDO3[2] == 4
       and FIELDS.AgeDx[2] == 3 and FIELDS.EODTumorSize[2] == 3 and FIELDS.EODNodPos[2] == 2
       and FIELDS.EODNodExam[2] == 2 and FIELDS.RxSummSurgPrim[2] == 2, "field widths")

local function separator(c) return c == BLANK or c == HYPHEN or c == APOSTROPHE end

-- Treatment Dates' function: 1 when the treatment date does not fit.
local function rxDate(rx, from, to)
  if rx == 0 then return 0 end
  local v = validDate(rx, 0)
  if v == 2 then return 1 end
  if v ~= 0 then return 0 end
  if daydiff(from, rx, 1) < 0 then return 1 end
  if to ~= 0 and daydiff(rx, to, 1) < 0 then return 1 end
  return 0
end

local edits = {
  -- Last Name
  function(rec)
    local j = lastNonBlank(rec, Last1, Last2)
    if j < Last1 then return FAIL end
    local c = byte(rec, Last1)
    if c < UPPER_A or c > UPPER_Z then return FAIL end
    local prev = c
    for k = Last1 + 1, j do
      c = byte(rec, k)
      if separator(c) then
        if separator(prev) then return FAIL end
      elseif c < UPPER_A or c > UPPER_Z then
        return FAIL
      end
      prev = c
    end
    if prev == HYPHEN or prev == APOSTROPHE then return FAIL end
    return PASS
  end,
  -- First and Middle Name
  function(rec)
    if blankAt(rec, First1, First2) then return FAIL end
    local j = lastNonBlank(rec, First1, First2)
    if not find(sub(rec, First1, j), "^%u[%u%-']*$") then return FAIL end
    if not blankAt(rec, Middle1, Middle2) then
      local m = sub(rec, Middle1, lastNonBlank(rec, Middle1, Middle2))
      if not (find(m, "^%u%.?$") or find(m, "^%u+$")) then return WARNING end
    end
    return PASS
  end,
  -- Social Security Number
  function(rec)
    if blankAt(rec, Ssn1, Ssn2) then return PASS end
    if not digitsAt(rec, Ssn1, Ssn2) then return FAIL end
    local area = number(rec, Ssn1, Ssn1 + 2)
    local group = number(rec, Ssn1 + 3, Ssn1 + 4)
    local serial = number(rec, Ssn1 + 5, Ssn2)
    if area == 999 and group == 99 and serial == 9999 then return PASS end
    if area == 0 or area == 666 or area >= 900 then return FAIL end
    if group == 0 or serial == 0 then return FAIL end
    return PASS
  end,
  -- Medical Record Number
  function(rec)
    if blankAt(rec, Mrn1, Mrn2) then return PASS end
    local i, j = Mrn1, lastNonBlank(rec, Mrn1, Mrn2)
    while byte(rec, i) == BLANK do i = i + 1 end
    if j - i + 1 < 2 then return FAIL end
    local sum, odd = 0, true
    for k = j - 1, i, -1 do
      local d = byte(rec, k) - ZERO
      if d < 0 or d > 9 then return FAIL end
      if odd then
        d = d * 2
        if d > 9 then d = d - 9 end
      end
      sum = sum + d
      odd = not odd
    end
    local d = byte(rec, j) - ZERO
    if d < 0 or d > 9 then return FAIL end
    if (sum + d) % 10 ~= 0 then return FAIL end
    return PASS
  end,
  -- Telephone
  function(rec)
    if blankAt(rec, Phone1, Phone2) then return PASS end
    if not digitsAt(rec, Phone1, Phone2) then return FAIL end
    if find(rec, "^9999999999", Phone1) then return PASS end
    local a1, a2, a3, e1 = byte(rec, Phone1, Phone1 + 3)
    if a1 == ZERO or a1 == ZERO + 1 then return FAIL end
    if a1 == ZERO + 5 and a2 == ZERO + 5 and a3 == ZERO + 5 then return FAIL end
    if e1 == ZERO or e1 == ZERO + 1 then return FAIL end
    return PASS
  end,
  -- Postal Code, State
  function(rec)
    if blankAt(rec, State1, State2) or blankAt(rec, Postal1, Postal2) then return PASS end
    if not digitsAt(rec, Postal1, Postal1 + 4) then return FAIL end
    if not (blankAt(rec, Postal1 + 5, Postal2) or digitsAt(rec, Postal1 + 5, Postal2)) then return FAIL end
    local state = sub(rec, State1, lastNonBlank(rec, State1, State2))
    return STZIP[state .. sub(rec, Postal1, Postal1)] and PASS or FAIL
  end,
  -- Birth Date, Diagnosis, Age
  function(rec)
    local birth, bs = readDate(rec, BirthDate)
    local dx, ds = readDate(rec, DxDate)
    if validDate(birth, bs) ~= 0 or validDate(dx, ds) ~= 0 then return PASS end
    local by, dy = birth // 10000, dx // 10000
    if dy < by then return FAIL end
    local years = daydiff(birth, dx, 1) // 365
    if years > 110 then
      if dy - by > 120 then return FAIL end
      return WARNING
    end
    if digitsAt(rec, Age1, Age1 + 2) then
      local age = number(rec, Age1, Age1 + 2)
      if age ~= 999 and (age > dy - by or age < dy - by - 1) then return FAIL end
    end
    return PASS
  end,
  -- Treatment Dates
  function(rec)
    local dx, ds = readDate(rec, DxDate)
    if validDate(dx, ds) ~= 0 then return PASS end
    local last = readDate(rec, LastContact)
    local bad = rxDate((readDate(rec, Surgery)), dx, last)
    bad = bad + rxDate((readDate(rec, Radiation)), dx, last)
    bad = bad + rxDate((readDate(rec, Chemo)), dx, last)
    if bad > 0 then return FAIL end
    return PASS
  end,
  -- Primary Site, Histology
  function(rec)
    local psite = sub(rec, PSite1, PSite2)
    if not SITES[psite] then return PASS end
    if not HISTO[sub(rec, Hist1, Hist2)] then return PASS end
    local site = number(rec, PSite1 + 1, PSite2)
    local hist = number(rec, Hist1, Hist2)
    if hist >= 9500 then
      if site == 421 or (site >= 770 and site <= 779) then return PASS end
      if hist <= 9729 then return WARNING end
      return FAIL
    end
    if site == 421 then return FAIL end
    if hist >= 8720 and hist <= 8790 then
      if site >= 440 and site <= 449 then return PASS end
      if site // 10 == 69 then return PASS end
      if site <= 69 or site == 209 or (site >= 210 and site <= 219) or (site >= 530 and site <= 539) then
        return PASS
      end
      return FAIL
    end
    return PASS
  end,
  -- Tumor Size, Regional Nodes
  function(rec)
    if not (digitsAt(rec, Size1, Size2) and digitsAt(rec, Pos1, Pos2) and digitsAt(rec, Exam1, Exam2)) then
      return FAIL
    end
    local size, pos, exam = number(rec, Size1, Size2), number(rec, Pos1, Pos2), number(rec, Exam1, Exam2)
    if size > 989 and size ~= 990 and size ~= 998 and size ~= 999 then return FAIL end
    if exam == 0 then
      if pos ~= 98 then return FAIL end
    elseif exam <= 90 then
      if pos <= 90 and pos > exam then return FAIL end
      if pos > 90 and pos ~= 95 and pos ~= 97 and pos ~= 99 then return FAIL end
    end
    return PASS
  end,
  -- City at Diagnosis
  function(rec)
    if blankAt(rec, City1, City2) then return FAIL end
    local digits = 0
    for k = City1, City2 do
      local c = byte(rec, k)
      if c >= 97 and c <= 122 then return FAIL end
      if c >= ZERO and c <= NINE then digits = digits + 1 end
    end
    if digits > 0 then return FAIL end
    local i, j = City1, lastNonBlank(rec, City1, City2)
    while byte(rec, i) == BLANK do i = i + 1 end
    if find(sub(rec, i, j), "  ", 1, true) then return WARNING end
    return PASS
  end,
  -- Surgery of Primary Site
  function(rec)
    if not digitsAt(rec, Surg1, Surg2) then return FAIL end
    local code = number(rec, Surg1, Surg2)
    if code == 0 or code >= 98 then return PASS end
    local ranges = RXSURG[sub(rec, PSite1 + 1, PSite1 + 2)]
    if ranges then
      for r = 1, #ranges, 2 do
        if code >= ranges[r] and code <= ranges[r + 1] then return PASS end
      end
    end
    return FAIL
  end,
}

return shared.runner(edits)
