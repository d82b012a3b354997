-- The demo edit set (setup/edits/demo-edits.txt) written by hand in Lua 5.4,
-- for LuaComparisonBench: the same checks on the same records, as a Lua
-- programmer would write them. Every edit answers what the edit logic
-- answers: 0 failed, 1 passed, 2 warning.
--
-- The host sets FIELDS (S name -> {start, length} in the version 10 record)
-- and TODAY (YYYYMMDD) before it runs this chunk; the chunk answers the
-- function that runs every edit on one record and the two tables of
-- failures and warnings per edit, in the set's order. Lists of codes are
-- read anew at every call, as the edit language's inlist reads its text;
-- with LISTS_ONCE set, each list is read once and its items kept.

local sub, find, byte, tonumber = string.sub, string.find, string.byte, tonumber
local shared = require("LuaEdits")
local at, set = shared.at, shared.set

local UNKNOWN = 2147483647      -- dt_unknown
local FAIL, PASS, WARNING = 0, 1, 2
local BLANK, DASH = 32, 45

-- Texts ------------------------------------------------------------------

local function blank(v) return find(v, "^[ \t\r\n]*$") ~= nil end

-- The decimal value of the text's beginning, as val() reads it.
local function val(v)
  if find(v, "^%d+$") and #v < 10 then return tonumber(v) end
  local sign, digits = v:match("^[ \t-\r]*([+-]?)(%d*)")
  if digits == nil or digits == "" then return 0 end
  local n = tonumber(sub(digits, 1, 19))
  if n > 2147483647 then n = 2147483648 end
  if sign == "-" then return -n end
  return math.min(n, 2147483647)
end

-- Blanks cut from both ends of v[i..j].
local function trim(v, i, j)
  while i <= j and byte(v, i) == BLANK do i = i + 1 end
  while j >= i and byte(v, j) == BLANK do j = j - 1 end
  return sub(v, i, j)
end

-- The item of a list between columns from and to: lo, hi for a range
-- lo-hi (hi 0: no upper bound), else the code as text.
local function listItem(list, from, to)
  local item = trim(list, from, to)
  local dash = find(item, "-", 1, true)
  if not dash then return item end
  local lo, hi = val(sub(item, 1, dash - 1)), val(sub(item, dash + 1))
  if hi == 0 then hi = 2147483647 end
  return lo, hi
end

-- The value trimmed, whether it is a number (it starts with a digit) and
-- its number.
local function listValue(value)
  value = trim(value, 1, #value)
  local first = byte(value, 1)
  local numeric = first ~= nil and first >= 48 and first <= 57
  return value, numeric, numeric and val(value) or 0
end

-- inlist(value, "lo-hi,code,..."): numeric ranges for a value that starts
-- with a digit, codes compared as texts. The list is read as it is scanned,
-- anew at every call.
local function inlistScanned(value, list)
  local text, numeric, number = listValue(value)
  local from, last = 1, #list
  while from <= last + 1 do
    local comma = find(list, ",", from, true) or last + 1
    local lo, hi = listItem(list, from, comma - 1)
    if hi then
      if numeric and number >= lo and number <= hi then return true end
    elseif lo == text then
      return true
    end
    from = comma + 1
  end
  return false
end

-- The same with each list read once and its items kept: {lo, hi} or the code.
local known = {}
local function itemsOf(list)
  local items = known[list]
  if items then return items end
  items = {}
  local from, last = 1, #list
  while from <= last + 1 do
    local comma = find(list, ",", from, true) or last + 1
    local lo, hi = listItem(list, from, comma - 1)
    items[#items + 1] = hi and {lo, hi} or lo
    from = comma + 1
  end
  known[list] = items
  return items
end

local function inlistKept(value, list)
  local text, numeric, number = listValue(value)
  local items = itemsOf(list)
  for i = 1, #items do
    local item = items[i]
    if type(item) == "table" then
      if numeric and number >= item[1] and number <= item[2] then return true end
    elseif item == text then
      return true
    end
  end
  return false
end

local inlist = LISTS_ONCE and inlistKept or inlistScanned

-- Code tables --------------------------------------------------------------

local SEX = set("1 2 3 4 9")
local RACE = set("01 02 03 04 05 06 07 08 10 96 97 98 99")
local SITES = set([[C000 C019 C020 C069 C109 C159 C160 C169 C180 C181 C187 C189 C199 C209 C220 C250 C259
  C320 C340 C341 C343 C349 C384 C400 C410 C421 C441 C445 C449 C500 C502 C504 C509 C510 C530 C539 C541
  C569 C589 C601 C619 C620 C629 C649 C659 C679 C690 C700 C710 C719 C729 C739 C749 C751 C770 C779 C809]])
local HISTO = set([[8000 8010 8041 8070 8140 8246 8312 8480 8500 8520 8550 8720 8800 9050 9380 9440 9530
  9590 9650 9680 9732 9800 9861 9989]])
local STATES = set([[AK AL AR AZ CA CO CT DC DE FL GA HI IA ID IL IN KS KY LA MA MD ME MI MN MO MS MT NC
  ND NE NH NJ NM NV NY OH OK OR PA RI SC SD TN TX UT VA VT WA WI WV WY CD US XX YY ZZ]])

-- Dates ----------------------------------------------------------------------

-- A date part: its value and whether it is all digits.
local function part(t, i, j)
  local n = 0
  for k = i, j do
    local c = byte(t, k)
    if c == nil or c < 48 or c > 57 then return 0, false end
    n = n * 10 + (c - 48)
  end
  return n, true
end

-- A date stored MMDDCCYY: its YYYYMMDD number, the status of its parts (4
-- day, 8 month, 16 year not digits; the last one found wins) and whether it
-- is blank.
local function readDate(rec, first)
  local status = 0
  local day, okDay = part(rec, first + 2, first + 3)
  if not okDay then status = 4 end
  local month, okMonth = part(rec, first, first + 1)
  if not okMonth then status = 8 end
  local year, okYear = part(rec, first + 4, first + 7)
  if not okYear then status = 16 end
  return year * 10000 + month * 100 + day, status, find(rec, "^        ", first) ~= nil
end

-- valid_date, daydiff and yeardiff as the engine computes them.
local validDate, daydiff, yeardiff = shared.validDate, shared.daydiff, shared.yeardiff

-- The edits ------------------------------------------------------------------

local RecordType1, RecordType2 = at("RecordType")
local RegistryID1, RegistryID2 = at("RegistryID")
local PatientID1, PatientID2 = at("PatientIDNum")
local TumorRec1, TumorRec2 = at("TumorRecNum")
local Sex1, Sex2 = at("Sex")
local Race1, Race2 = at("Race1")
local Spanish1, Spanish2 = at("SpanHispOrigin")
local Marital1, Marital2 = at("MaritalStatus")
local BirthDate = at("BirthDate")
local DxDate = at("DxDate")
local LastContact = at("DateLastContact")
local FirstContact = at("DateFirstContact")
local AgeDx1, AgeDx2 = at("AgeDx")
local PSite1, PSite2 = at("PSite")
local Hist1, Hist2 = at("HistTypeICDO3")
local Behavior1, Behavior2 = at("BehaviorICDO3")
local Grade1, Grade2 = at("Grade")
local Lateral1, Lateral2 = at("Lateral")
local DxConf1, DxConf2 = at("DxConfirmation")
local RepSrc1, RepSrc2 = at("TypeRepSrc")
local SeqNum1, SeqNum2 = at("SeqNumCentr")
local Class1, Class2 = at("ClassOfCase")
local Vital1, Vital2 = at("VitalStatus")
local DxState1, DxState2 = at("DxState")
local Postal1, Postal2 = at("AddrDxPostal")
local Cause1, Cause2 = at("CauseOfDeath")

local function dateCheck(rec, first)
  local date, status, isBlank = readDate(rec, first)
  if isBlank then return FAIL end
  local s = validDate(date, status)
  if s == 1 or s == 2 then return FAIL end
  return PASS
end

local function validOf(rec, first)
  return validDate(readDate(rec, first))
end

local function dateOf(rec, first)
  return (readDate(rec, first))
end

local function dateOrder(rec, earlier, later)
  if validOf(rec, earlier) == 2 or validOf(rec, later) == 2 then return PASS end
  local days = daydiff(dateOf(rec, earlier), dateOf(rec, later), 1)
  if days == UNKNOWN then return PASS end
  if days < 0 then return FAIL end
  return PASS
end

local function codeIn(rec, first, last, list)
  return inlist(sub(rec, first, last), list) and PASS or FAIL
end

local function tableCode(rec, first, last, codes)
  local v = sub(rec, first, last)
  if blank(v) then return FAIL end
  return codes[v] and PASS or FAIL
end

local edits = {
  -- Record Type
  function(rec)
    local v = sub(rec, RecordType1, RecordType2)
    return (v == "I" or v == "C" or v == "A") and PASS or FAIL
  end,
  -- Registry ID
  function(rec) return find(sub(rec, RegistryID1, RegistryID2), "^%d%d%d%d%d%d%d%d%d%d$") and PASS or FAIL end,
  -- Patient ID Number
  function(rec) return find(sub(rec, PatientID1, PatientID2), "^%d%d%d%d%d%d%d%d$") and PASS or FAIL end,
  -- Tumor Record Number
  function(rec)
    local v = sub(rec, TumorRec1, TumorRec2)
    if not find(v, "^%d%d$") then return FAIL end
    if val(v) < 1 then return FAIL end
    return PASS
  end,
  -- Sex
  function(rec) return tableCode(rec, Sex1, Sex2, SEX) end,
  -- Race 1
  function(rec) return tableCode(rec, Race1, Race2, RACE) end,
  -- Spanish/Hispanic Origin
  function(rec)
    local v = sub(rec, Spanish1, Spanish2)
    return (find(v, "^%d$") and inlist(v, "0-7,9")) and PASS or FAIL
  end,
  -- Marital Status
  function(rec) return codeIn(rec, Marital1, Marital2, "1-5,9") end,
  -- Birth Date, Date of Diagnosis, Date of Last Contact
  function(rec) return dateCheck(rec, BirthDate) end,
  function(rec) return dateCheck(rec, DxDate) end,
  function(rec) return dateCheck(rec, LastContact) end,
  -- Date of 1st Contact: checked as its number YYYYMMDD
  function(rec)
    local date = dateOf(rec, FirstContact)
    if date == 0 then return FAIL end
    local s = validDate(date, 0)
    if s == 1 or s == 2 then return FAIL end
    return PASS
  end,
  -- Date of Diagnosis in the future
  function(rec)
    if validOf(rec, DxDate) ~= 0 then return PASS end
    if dateOf(rec, DxDate) > TODAY then return FAIL end
    return PASS
  end,
  -- Birth Date, Date of Diagnosis
  function(rec) return dateOrder(rec, BirthDate, DxDate) end,
  -- Age at Diagnosis
  function(rec)
    local v = sub(rec, AgeDx1, AgeDx2)
    if not find(v, "^%d%d%d$") then return FAIL end
    local age = val(v)
    if age > 120 and age ~= 999 then return FAIL end
    return PASS
  end,
  -- Age, Birth Date, Date of Diagnosis
  function(rec)
    local v = sub(rec, AgeDx1, AgeDx2)
    if not find(v, "^%d%d%d$") then return PASS end
    local age = val(v)
    if age == 999 then return PASS end
    if validOf(rec, BirthDate) == 2 or validOf(rec, DxDate) == 2 then return PASS end
    local birth, dx = dateOf(rec, BirthDate), dateOf(rec, DxDate)
    local least = yeardiff(birth, dx, 1)
    local most = yeardiff(birth, dx, 2)
    if least == UNKNOWN or most == UNKNOWN then return PASS end
    if age < least - 1 or age > most then return FAIL end
    return PASS
  end,
  -- Age over 100
  function(rec)
    local v = sub(rec, AgeDx1, AgeDx2)
    if find(v, "^%d%d%d$") and val(v) > 100 and val(v) ~= 999 then return WARNING end
    return PASS
  end,
  -- Primary Site, Histologic Type ICD-O-3
  function(rec) return tableCode(rec, PSite1, PSite2, SITES) end,
  function(rec) return tableCode(rec, Hist1, Hist2, HISTO) end,
  -- Behavior Code, Grade, Laterality, Diagnostic Confirmation, Type of Reporting Source
  function(rec) return codeIn(rec, Behavior1, Behavior2, "0-3") end,
  function(rec) return codeIn(rec, Grade1, Grade2, "1-9") end,
  function(rec) return codeIn(rec, Lateral1, Lateral2, "0-5,9") end,
  function(rec) return codeIn(rec, DxConf1, DxConf2, "1-2,4-9") end,
  function(rec) return codeIn(rec, RepSrc1, RepSrc2, "1-7") end,
  -- Sequence Number--Central
  function(rec)
    local v = sub(rec, SeqNum1, SeqNum2)
    if not find(v, "^%d%d$") then return FAIL end
    return inlist(v, "0-35,60-88,98-99") and PASS or FAIL
  end,
  -- Class of Case, Vital Status
  function(rec) return codeIn(rec, Class1, Class2, "0-9") end,
  function(rec) return codeIn(rec, Vital1, Vital2, "0-1") end,
  -- Addr at DX--State
  function(rec) return tableCode(rec, DxState1, DxState2, STATES) end,
  -- Addr at DX--Postal Code: five digits (the rest of the field blank), or nine
  function(rec)
    local v = sub(rec, Postal1, Postal2)
    return (find(v, "^%d%d%d%d%d *$") or find(v, "^%d%d%d%d%d%d%d%d%d$")) and PASS or FAIL
  end,
  -- Sex, Primary Site
  function(rec)
    local site = sub(rec, PSite1, PSite2)
    if not SITES[site] then return PASS end
    local topo = sub(site, 2, 4)
    local sex = sub(rec, Sex1, Sex2)
    if inlist(topo, "600-639") and inlist(sex, "2") then return FAIL end
    if inlist(topo, "510-589") and inlist(sex, "1") then return FAIL end
    return PASS
  end,
  -- Laterality, Primary Site
  function(rec)
    local site = sub(rec, PSite1, PSite2)
    if not SITES[site] then return PASS end
    local lateral = sub(rec, Lateral1, Lateral2)
    if not inlist(lateral, "0-5,9") then return PASS end
    local topo = sub(site, 2, 4)
    local paired = inlist(topo, "340-349,400-401,410-411,500-509,569,620-629,649,659,690-699,740-749")
    if paired and inlist(lateral, "0") then return FAIL end
    if not paired and not inlist(lateral, "0") then return FAIL end
    return PASS
  end,
  -- Behavior, Histology
  function(rec)
    if inlist(sub(rec, Hist1, Hist2), "9590-9989") and not inlist(sub(rec, Behavior1, Behavior2), "3") then
      return FAIL
    end
    return PASS
  end,
  -- Primary Site, Behavior
  function(rec)
    if inlist(sub(rec, PSite1, PSite2), "C809") and inlist(sub(rec, Behavior1, Behavior2), "2") then
      return FAIL
    end
    return PASS
  end,
  -- Behavior, Primary Site
  function(rec)
    if not inlist(sub(rec, Behavior1, Behavior2), "0-1") then return PASS end
    local topo = sub(rec, PSite1 + 1, PSite1 + 3)
    if inlist(topo, "700-729,751-753") then return PASS end
    return FAIL
  end,
  -- Grade, Histology
  function(rec)
    local hist, grade = sub(rec, Hist1, Hist2), sub(rec, Grade1, Grade2)
    if inlist(hist, "9590-9729") and not inlist(grade, "5-9") then return FAIL end
    if inlist(hist, "8000-9589") and inlist(grade, "5-8") then return FAIL end
    return PASS
  end,
  -- Date of Diagnosis, Date of Last Contact
  function(rec) return dateOrder(rec, DxDate, LastContact) end,
  -- Vital Status, Cause of Death
  function(rec)
    local vital, cause = sub(rec, Vital1, Vital2), sub(rec, Cause1, Cause2)
    if inlist(vital, "1") and not inlist(cause, "0000") then return FAIL end
    if inlist(vital, "0") and (blank(cause) or inlist(cause, "0000")) then return FAIL end
    return PASS
  end,
}

return shared.runner(edits)
