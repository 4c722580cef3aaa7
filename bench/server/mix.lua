-- What a crowd of players sends: for every score submission, four rank look-ups (a rank is asked
-- every 15 spins; scores are submitted less often), and now and then a configuration fetch.
local key = os.getenv("VELLAMIRE_BENCH_KEY")
local players = tonumber(os.getenv("VELLAMIRE_BENCH_PLAYERS") or "100000")
local n = 0
function setup(thread) thread:set("id", n); n = n + 1 end
local function encode(s)
  return (s:gsub("[^%w]", function(c) return string.format("%%%02X", string.byte(c)) end))
end
local data = encode('{"score":1000,"level":12,"notes":"' .. string.rep("x", 1200) .. '"}')
local form = {["Content-Type"] = "application/x-www-form-urlencoded", ["X-Vellamire-Key"] = key}
local keyed = {["X-Vellamire-Key"] = key}
local count = 0

function init() math.randomseed(3000 + id) end
function request()
  count = count + 1
  local player = math.random(1, players)
  if count % 6 == 0 then
    return wrk.format("POST", "/post/vellamire/score/", form, "&score=" .. math.random(0, 10000000) ..
      "&username=Bench&appName=vellamire&userData=" .. data .. "&avatar=1&deviceID=bench-" .. player)
  elseif count % 6 == 1 then
    return wrk.format("GET", "/get/vellamire/machinedata/bench-" .. player .. "/", keyed)
  end
  return wrk.format("GET", "/get/vellamire/currentrank/" .. math.random(0, 10000000) .. "/")
end
