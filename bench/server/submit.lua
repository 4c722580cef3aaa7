-- Score submissions as the game sends them, for the seeded players (bound to the bench key), with a
-- saved state of about 1.5 KB.
local key = os.getenv("VELLAMIRE_BENCH_KEY")
local players = tonumber(os.getenv("VELLAMIRE_BENCH_PLAYERS") or "100000")
local n = 0
function setup(thread) thread:set("id", n); n = n + 1 end

local function encode(s)
  return (s:gsub("[^%w]", function(c) return string.format("%%%02X", string.byte(c)) end))
end
local state = '{"score":1000,"betAmount":5,"username":"Bench","avatar":"1","level":12,"freeSpins":0,' ..
  '"settings":{"notifications":1,"sound":1,"tournaments":1},"stats":{"spins":420,"highestRank":3,' ..
  '"machinesPlayed":{"vellamire":1},"spinsPerMachine":{"vellamire":420},"winningsPerMachine":' ..
  '{"vellamire":93120},"betsPerMachine":{"vellamire":2100},"favoriteMachines":[]},' ..
  '"notes":"' .. string.rep("x", 1000) .. '"}'
local data = encode(state)
local headers = {["Content-Type"] = "application/x-www-form-urlencoded", ["X-Vellamire-Key"] = key}

function init() math.randomseed(2000 + id) end
function request()
  local player = math.random(1, players)
  local body = "&score=" .. math.random(0, 10000000) .. "&username=Bench&appName=vellamire&userData=" ..
    data .. "&avatar=1&deviceID=bench-" .. player
  return wrk.format("POST", "/post/vellamire/score/", headers, body)
end
