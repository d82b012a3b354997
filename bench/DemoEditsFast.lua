-- The demo edit set (setup/edits/demo-edits.txt) in Lua 5.4 once more, as a
-- Lua programmer writes it for speed, for LuaComparisonBench: every list of
-- codes is compiled once into a table of ranges and a set of codes, code
-- tables are sets indexed by the field's text, patterns are anchored finds
-- into the record itself (no substring made for them), single characters are
-- compared as bytes, each date is read once per edit, and no closure is made
-- while the edits run. Every edit answers what DemoEdits.lua answers (and the
-- bench checks it): 0 failed, 1 passed, 2 warning.
--
-- The host sets FIELDS (S name -> {start, length}) and TODAY (YYYYMMDD)
-- before it runs this chunk; the chunk answers the function that runs every
-- edit on one record and the tables of failures and warnings per edit.

local sub, find, byte = string.sub, string.find, string.byte
local shared = require("LuaEdits")
local at, set, blankAt = shared.at, shared.set, shared.blankAt

local UNKNOWN = 2147483647      -- dt_unknown
local MAXINT = 2147483647
local FAIL, PASS, WARNING = 0, 1, 2
local BLANK = 32

-- Lists of codes ---------------------------------------------------------------

-- The decimal value of a list item's text, as val() reads it.
local function itemValue(v)
  local sign, digits = v:match("^[ \t-\r]*([+-]?)(%d*)")
  if digits == nil or digits == "" then return 0 end
  local n = tonumber(sub(digits, 1, 19))
  if n > MAXINT then n = MAXINT + 1 end
  if sign == "-" then return -n end
  return math.min(n, MAXINT)
end

local function trimText(v)
  local i, j = 1, #v
  while i <= j and byte(v, i) == BLANK do i = i + 1 end
  while j >= i and byte(v, j) == BLANK do j = j - 1 end
  return sub(v, i, j)
end

-- "lo-hi,code,...": the ranges as a flat array lo1, hi1, lo2, hi2, ... (hi 0:
-- no upper bound) and the codes as a set; read once, when the chunk loads.
local function compileList(list)
  local ranges, codes, anyCode = {}, {}, false
  local from, last = 1, #list
  while from <= last + 1 do
    local comma = find(list, ",", from, true) or last + 1
    local item = trimText(sub(list, from, comma - 1))
    local dash = find(item, "-", 1, true)
    if dash then
      local lo, hi = itemValue(sub(item, 1, dash - 1)), itemValue(sub(item, dash + 1))
      if hi == 0 then hi = MAXINT end
      ranges[#ranges + 1] = lo
      ranges[#ranges + 1] = hi
    else
      codes[item] = true
      anyCode = true
    end
    from = comma + 1
  end
  return {ranges = ranges, nranges = #ranges, codes = codes, anyCode = anyCode}
end

-- Whether s[i..j], blanks cut from both ends, is in the compiled list: a
-- value that starts with a digit is a number for the ranges; every value is
-- a text for the codes.
local function holds(l, s, i, j)
  while i <= j and byte(s, i) == BLANK do i = i + 1 end
  while j >= i and byte(s, j) == BLANK do j = j - 1 end
  local c = byte(s, i)
  if i <= j and c >= 48 and c <= 57 then
    local n, k = 0, i
    while k <= j do
      c = byte(s, k)
      if c < 48 or c > 57 then break end
      n = n * 10 + (c - 48)
      if n > MAXINT then n = MAXINT break end
      k = k + 1
    end
    local ranges = l.ranges
    for r = 1, l.nranges, 2 do
      if n >= ranges[r] and n <= ranges[r + 1] then return true end
    end
  end
  return l.anyCode and l.codes[sub(s, i, j)] == true
end

local L_0_7_9 = compileList("0-7,9")
local L_1_5_9 = compileList("1-5,9")
local L_0_3 = compileList("0-3")
local L_1_9 = compileList("1-9")
local L_0_5_9 = compileList("0-5,9")
local L_DXCONF = compileList("1-2,4-9")
local L_1_7 = compileList("1-7")
local L_SEQ = compileList("0-35,60-88,98-99")
local L_0_9 = compileList("0-9")
local L_0_1 = compileList("0-1")
local L_MALE = compileList("600-639")
local L_FEMALE = compileList("510-589")
local L_1 = compileList("1")
local L_2 = compileList("2")
local L_0 = compileList("0")
local L_3 = compileList("3")
local L_PAIRED = compileList("340-349,400-401,410-411,500-509,569,620-629,649,659,690-699,740-749")
local L_LYMPHOMA_ALL = compileList("9590-9989")
local L_C809 = compileList("C809")
local L_CNS = compileList("700-729,751-753")
local L_LYMPHOMA = compileList("9590-9729")
local L_GRADE_LYMPHOMA = compileList("5-9")
local L_SOLID = compileList("8000-9589")
local L_GRADE_CELL = compileList("5-8")
local L_0000 = compileList("0000")

-- Code tables ------------------------------------------------------------------

local SEX = set("1 2 3 4 9")
local RACE = set("01 02 03 04 05 06 07 08 10 96 97 98 99")
local SITES = set([[C000 C019 C020 C069 C109 C159 C160 C169 C180 C181 C187 C189 C199 C209 C220 C250 C259
  C320 C340 C341 C343 C349 C384 C400 C410 C421 C441 C445 C449 C500 C502 C504 C509 C510 C530 C539 C541
  C569 C589 C601 C619 C620 C629 C649 C659 C679 C690 C700 C710 C719 C729 C739 C749 C751 C770 C779 C809]])
local HISTO = set([[8000 8010 8041 8070 8140 8246 8312 8480 8500 8520 8550 8720 8800 9050 9380 9440 9530
  9590 9650 9680 9732 9800 9861 9989]])
local STATES = set([[AK AL AR AZ CA CO CT DC DE FL GA HI IA ID IL IN KS KY LA MA MD ME MI MN MO MS MT NC
  ND NE NH NJ NM NV NY OH OK OR PA RI SC SD TN TX UT VA VT WA WI WV WY CD US XX YY ZZ]])

-- Dates ------------------------------------------------------------------------

local readDate, validDate, daydiff, yeardiff = shared.readDate, shared.validDate, shared.daydiff, shared.yeardiff

-- The edits --------------------------------------------------------------------

local RecordType = at("RecordType")
local RegistryID = at("RegistryID")
local PatientID = at("PatientIDNum")
local TumorRec = at("TumorRecNum")
local Sex1, Sex2 = at("Sex")
local Race1, Race2 = at("Race1")
local Spanish = at("SpanHispOrigin")
local Marital1, Marital2 = at("MaritalStatus")
local BirthDate = at("BirthDate")
local DxDate = at("DxDate")
local LastContact = at("DateLastContact")
local FirstContact = at("DateFirstContact")
local AgeDx = at("AgeDx")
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
local Postal = at("AddrDxPostal")
local Cause1, Cause2 = at("CauseOfDeath")
assert(FIELDS.RegistryID[2] == 10 and FIELDS.PatientIDNum[2] == 8 and FIELDS.TumorRecNum[2] == 2
       and FIELDS.AgeDx[2] == 3 and FIELDS.SpanHispOrigin[2] == 1 and FIELDS.AddrDxPostal[2] == 9
       and FIELDS.RecordType[2] == 1 and FIELDS.PSite[2] == 4 and FIELDS.SeqNumCentr[2] == 2, "field widths")

local function dateCheck(rec, first)
  local date, status, isBlank = readDate(rec, first)
  if isBlank then return FAIL end
  local s = validDate(date, status)
  if s == 1 or s == 2 then return FAIL end
  return PASS
end

local function dateOrder(rec, earlier, later)
  local d1, s1 = readDate(rec, earlier)
  local d2, s2 = readDate(rec, later)
  if validDate(d1, s1) == 2 or validDate(d2, s2) == 2 then return PASS end
  local days = daydiff(d1, d2, 1)
  if days == UNKNOWN then return PASS end
  if days < 0 then return FAIL end
  return PASS
end

-- Three digits from `first` as a number, or nil when they are not digits.
local function threeDigits(rec, first)
  local a, b, c = byte(rec, first, first + 2)
  if a < 48 or a > 57 or b < 48 or b > 57 or c < 48 or c > 57 then return nil end
  return (a - 48) * 100 + (b - 48) * 10 + c - 48
end

local edits = {
  -- Record Type
  function(rec)
    local c = byte(rec, RecordType)
    return (c == 73 or c == 67 or c == 65) and PASS or FAIL
  end,
  -- Registry ID, Patient ID Number
  function(rec) return find(rec, "^%d%d%d%d%d%d%d%d%d%d", RegistryID) and PASS or FAIL end,
  function(rec) return find(rec, "^%d%d%d%d%d%d%d%d", PatientID) and PASS or FAIL end,
  -- Tumor Record Number: two digits, not 00
  function(rec)
    local a, b = byte(rec, TumorRec, TumorRec + 1)
    if a < 48 or a > 57 or b < 48 or b > 57 then return FAIL end
    if a == 48 and b == 48 then return FAIL end
    return PASS
  end,
  -- Sex, Race 1 (a blank text is in no code table)
  function(rec) return SEX[sub(rec, Sex1, Sex2)] and PASS or FAIL end,
  function(rec) return RACE[sub(rec, Race1, Race2)] and PASS or FAIL end,
  -- Spanish/Hispanic Origin: one digit, 0 to 7 or 9
  function(rec)
    local c = byte(rec, Spanish)
    return (c >= 48 and c <= 57 and holds(L_0_7_9, rec, Spanish, Spanish)) and PASS or FAIL
  end,
  -- Marital Status
  function(rec) return holds(L_1_5_9, rec, Marital1, Marital2) and PASS or FAIL end,
  -- Birth Date, Date of Diagnosis, Date of Last Contact
  function(rec) return dateCheck(rec, BirthDate) end,
  function(rec) return dateCheck(rec, DxDate) end,
  function(rec) return dateCheck(rec, LastContact) end,
  -- Date of 1st Contact: checked as its number YYYYMMDD
  function(rec)
    local date = readDate(rec, FirstContact)
    if date == 0 then return FAIL end
    local s = validDate(date, 0)
    if s == 1 or s == 2 then return FAIL end
    return PASS
  end,
  -- Date of Diagnosis in the future
  function(rec)
    local date, status = readDate(rec, DxDate)
    if validDate(date, status) ~= 0 then return PASS end
    if date > TODAY then return FAIL end
    return PASS
  end,
  -- Birth Date, Date of Diagnosis
  function(rec) return dateOrder(rec, BirthDate, DxDate) end,
  -- Age at Diagnosis
  function(rec)
    local age = threeDigits(rec, AgeDx)
    if not age then return FAIL end
    if age > 120 and age ~= 999 then return FAIL end
    return PASS
  end,
  -- Age, Birth Date, Date of Diagnosis
  function(rec)
    local age = threeDigits(rec, AgeDx)
    if not age or age == 999 then return PASS end
    local birth, bs = readDate(rec, BirthDate)
    local dx, ds = readDate(rec, DxDate)
    if validDate(birth, bs) == 2 or validDate(dx, ds) == 2 then return PASS end
    local least = yeardiff(birth, dx, 1)
    local most = yeardiff(birth, dx, 2)
    if least == UNKNOWN or most == UNKNOWN then return PASS end
    if age < least - 1 or age > most then return FAIL end
    return PASS
  end,
  -- Age over 100
  function(rec)
    local age = threeDigits(rec, AgeDx)
    if age and age > 100 and age ~= 999 then return WARNING end
    return PASS
  end,
  -- Primary Site, Histologic Type ICD-O-3
  function(rec) return SITES[sub(rec, PSite1, PSite2)] and PASS or FAIL end,
  function(rec) return HISTO[sub(rec, Hist1, Hist2)] and PASS or FAIL end,
  -- Behavior Code, Grade, Laterality, Diagnostic Confirmation, Type of Reporting Source
  function(rec) return holds(L_0_3, rec, Behavior1, Behavior2) and PASS or FAIL end,
  function(rec) return holds(L_1_9, rec, Grade1, Grade2) and PASS or FAIL end,
  function(rec) return holds(L_0_5_9, rec, Lateral1, Lateral2) and PASS or FAIL end,
  function(rec) return holds(L_DXCONF, rec, DxConf1, DxConf2) and PASS or FAIL end,
  function(rec) return holds(L_1_7, rec, RepSrc1, RepSrc2) and PASS or FAIL end,
  -- Sequence Number--Central
  function(rec)
    if not find(rec, "^%d%d", SeqNum1) then return FAIL end
    return holds(L_SEQ, rec, SeqNum1, SeqNum2) and PASS or FAIL
  end,
  -- Class of Case, Vital Status
  function(rec) return holds(L_0_9, rec, Class1, Class2) and PASS or FAIL end,
  function(rec) return holds(L_0_1, rec, Vital1, Vital2) and PASS or FAIL end,
  -- Addr at DX--State
  function(rec) return STATES[sub(rec, DxState1, DxState2)] and PASS or FAIL end,
  -- Addr at DX--Postal Code: five digits and four blanks, or nine digits
  function(rec)
    if not find(rec, "^%d%d%d%d%d", Postal) then return FAIL end
    return (find(rec, "^    ", Postal + 5) or find(rec, "^%d%d%d%d", Postal + 5)) and PASS or FAIL
  end,
  -- Sex, Primary Site
  function(rec)
    if not SITES[sub(rec, PSite1, PSite2)] then return PASS end
    if holds(L_MALE, rec, PSite1 + 1, PSite1 + 3) and holds(L_2, rec, Sex1, Sex2) then return FAIL end
    if holds(L_FEMALE, rec, PSite1 + 1, PSite1 + 3) and holds(L_1, rec, Sex1, Sex2) then return FAIL end
    return PASS
  end,
  -- Laterality, Primary Site
  function(rec)
    if not SITES[sub(rec, PSite1, PSite2)] then return PASS end
    if not holds(L_0_5_9, rec, Lateral1, Lateral2) then return PASS end
    local paired = holds(L_PAIRED, rec, PSite1 + 1, PSite1 + 3)
    local zero = holds(L_0, rec, Lateral1, Lateral2)
    if paired and zero then return FAIL end
    if not paired and not zero then return FAIL end
    return PASS
  end,
  -- Behavior, Histology
  function(rec)
    if holds(L_LYMPHOMA_ALL, rec, Hist1, Hist2) and not holds(L_3, rec, Behavior1, Behavior2) then return FAIL end
    return PASS
  end,
  -- Primary Site, Behavior
  function(rec)
    if holds(L_C809, rec, PSite1, PSite2) and holds(L_2, rec, Behavior1, Behavior2) then return FAIL end
    return PASS
  end,
  -- Behavior, Primary Site
  function(rec)
    if not holds(L_0_1, rec, Behavior1, Behavior2) then return PASS end
    if holds(L_CNS, rec, PSite1 + 1, PSite1 + 3) then return PASS end
    return FAIL
  end,
  -- Grade, Histology
  function(rec)
    if holds(L_LYMPHOMA, rec, Hist1, Hist2) and not holds(L_GRADE_LYMPHOMA, rec, Grade1, Grade2) then
      return FAIL
    end
    if holds(L_SOLID, rec, Hist1, Hist2) and holds(L_GRADE_CELL, rec, Grade1, Grade2) then return FAIL end
    return PASS
  end,
  -- Date of Diagnosis, Date of Last Contact
  function(rec) return dateOrder(rec, DxDate, LastContact) end,
  -- Vital Status, Cause of Death
  function(rec)
    local cause0000 = holds(L_0000, rec, Cause1, Cause2)
    if holds(L_1, rec, Vital1, Vital2) and not cause0000 then return FAIL end
    if holds(L_0, rec, Vital1, Vital2) and (cause0000 or blankAt(rec, Cause1, Cause2)) then return FAIL end
    return PASS
  end,
}

return shared.runner(edits)
