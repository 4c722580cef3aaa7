-- Rank look-ups for scores spread over the seeded players' range.
local n = 0
function setup(thread) thread:set("id", n); n = n + 1 end
function init() math.randomseed(1000 + id) end
function request()
  return wrk.format("GET", "/get/vellamire/currentrank/" .. math.random(0, 10000000) .. "/")
end
