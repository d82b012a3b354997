-- What the benchmarks' edits in Lua 5.4 share (DemoEdits.lua,
-- DemoEditsFast.lua, FieldChecksFast.lua): where a field lies, sets of
-- codes, the engine's date built-ins (reading a date field stored MMDDCCYY,
-- valid_date, daydiff, yeardiff) and the run of a set's edits over one
-- record with its counts of failures and warnings. Loaded with require once
-- FIELDS (S name -> {start, length}) and TODAY (YYYYMMDD) are set.

local byte = string.byte

-- Where a field lies: first and last column.
local function at(name)
  local f = assert(FIELDS[name], name)
  return f[1], f[1] + f[2] - 1
end

-- A set of the codes listed, separated by white space.
local function set(codes)
  local s = {}
  for code in string.gmatch(codes, "%S+") do s[code] = true end
  return s
end

-- Whether rec[i..j] holds only blanks, tabs and line ends.
local function blankAt(rec, i, j)
  for k = i, j do
    local c = byte(rec, k)
    if c ~= 32 and c ~= 9 and c ~= 13 and c ~= 10 then return false end
  end
  return true
end

local UNKNOWN = 2147483647      -- dt_unknown
local BLANK = 32

local MONTH_LENGTH = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}
local FIRST_DAY = {1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}
local TODAY_YEAR = TODAY // 10000

-- A date stored MMDDCCYY, read in one step: its YYYYMMDD number, the status
-- of its parts (4 day, 8 month, 16 year not digits; the last one found
-- wins) and whether it is blank.
local function readDate(rec, first)
  local m1, m2, d1, d2, y1, y2, y3, y4 = byte(rec, first, first + 7)
  if m1 == BLANK and m2 == BLANK and d1 == BLANK and d2 == BLANK and y1 == BLANK and y2 == BLANK
     and y3 == BLANK and y4 == BLANK then
    return 0, 16, true
  end
  local status, day, month, year = 0, 0, 0, 0
  if d1 >= 48 and d1 <= 57 and d2 >= 48 and d2 <= 57 then day = (d1 - 48) * 10 + d2 - 48 else status = 4 end
  if m1 >= 48 and m1 <= 57 and m2 >= 48 and m2 <= 57 then month = (m1 - 48) * 10 + m2 - 48 else status = 8 end
  if y1 >= 48 and y1 <= 57 and y2 >= 48 and y2 <= 57 and y3 >= 48 and y3 <= 57 and y4 >= 48 and y4 <= 57 then
    year = (y1 - 48) * 1000 + (y2 - 48) * 100 + (y3 - 48) * 10 + y4 - 48
  else
    status = 16
  end
  return year * 10000 + month * 100 + day, status, false
end

local function checkCode(date, status)
  if status ~= 0 then return status end
  local y = date // 10000
  local m = date // 100 - y * 100
  local d = date % 100
  local yearMarker = y == 0 or y == 9999
  if not yearMarker and (y < TODAY_YEAR - 149 or y > TODAY_YEAR + 5) then return 16 end
  if m > 12 and m ~= 99 then return 8 end
  if d > 31 and d ~= 99 then return 4 end
  if m >= 1 and m <= 12 and d > MONTH_LENGTH[m] and d < 99 then
    local leapDay = m == 2 and d == 29 and ((y % 4 == 0 and y ~= 1900) or yearMarker)
    if not leapDay then return 4 end
  end
  if y == 0 then return 128 end
  if m == 0 then return 64 end
  if d == 0 then return 32 end
  if y == 9999 then return 1024 end
  if m == 99 then return 512 end
  if d == 99 then return 256 end
  return 0
end

-- valid_date of a date and the status its reading left.
local function validDate(date, status)
  local c = checkCode(date, status)
  if c == 0 then return 0 end
  if c == 32 or c == 64 or c == 128 then return 1 end
  if c == 256 or c == 512 or c == 1024 then return UNKNOWN end
  return 2
end

local function known(p) return p ~= 0 and p ~= 99 end

local function dayOfYear(y, m, d)
  return FIRST_DAY[m] + d - 1 + ((m > 2 and y % 4 == 0) and 1 or 0)
end

local function daydiff(date1, date2, mode)
  local swapped = date1 > date2
  if swapped then date1, date2 = date2, date1 end
  local ey, ly = date1 // 10000, date2 // 10000
  local em, lm = date1 // 100 - ey * 100, date2 // 100 - ly * 100
  local ed, ld = date1 % 100, date2 % 100
  if ey == 0 or ey == 9999 or ly == 0 or ly == 9999 then return UNKNOWN end
  if not known(em) then
    if mode == 1 then em = (ey == ly and known(lm)) and lm or 12
    elseif mode == 2 then em = 1 else return UNKNOWN end
  end
  if not known(lm) then
    if mode == 1 then lm = (ey == ly) and em or 1
    elseif mode == 2 then lm = 12 else return UNKNOWN end
  end
  if em < 1 or em > 12 or lm < 1 or lm > 12 then return UNKNOWN end
  if not known(ed) then
    if mode == 1 then ed = (ey == ly and em == lm and known(ld)) and ld or MONTH_LENGTH[em]
    elseif mode == 2 then ed = 1 else return UNKNOWN end
  end
  if not known(ld) then
    if mode == 1 then ld = (ey == ly and em == lm) and ed or 1
    elseif mode == 2 then ld = MONTH_LENGTH[lm] else return UNKNOWN end
  end
  if ed < 1 or ed > 31 or ld < 1 or ld > 31 then return UNKNOWN end
  local yearDays = 365 * (ly - ey) + (ly - 1) // 4 - (ey - 1) // 4
  local days = dayOfYear(ly, lm, ld) + yearDays - dayOfYear(ey, em, ed)
  return swapped and -days or days
end

local function yeardiff(date1, date2, mode)
  local days = daydiff(date1, date2, mode)
  if days == UNKNOWN then return days end
  if days < 0 then return -((-days) // 365) end
  return days // 365
end

-- The function that runs `edits` (each answers 0 failed, 1 passed, 2
-- warning) on one record, and the tables of failures and warnings per edit
-- it counts: what a benchmark's chunk answers its host.
local function runner(edits)
  local failures, warnings = {}, {}
  for i = 1, #edits do failures[i], warnings[i] = 0, 0 end
  local n = #edits
  local function run(rec)
    for i = 1, n do
      local r = edits[i](rec)
      if r == 0 then
        failures[i] = failures[i] + 1
      elseif r == 2 then
        warnings[i] = warnings[i] + 1
      end
    end
  end
  return run, failures, warnings
end

return {at = at, set = set, blankAt = blankAt, readDate = readDate, checkCode = checkCode, validDate = validDate, daydiff = daydiff, yeardiff = yeardiff,
        runner = runner}
