-- reopen_session.lua: one reopening of a saved session, run by Ardour 7's headless Lua
-- session tool (luasession) for reopen_sessions.py, which prepares the session folder and
-- passes everything through the environment:
--   RS_SESSION_DIR   the session folder (a copy: it is written to)
--   RS_SESSION_NAME  the session's name (its .ardour file without the extension)
--   RS_LENGTH        samples to export from position 0
--   RS_EXPORT_DIR    where the master bus is exported, as master.wav
--   RS_PRESET_ID     the export preset (found through ARDOUR_EXPORT_FORMATS_PATH)
--   RS_SNAPSHOT      the name the session is saved under again after the export
--   RS_PLUGINS       how many Brevantis the session holds
-- Its steps, each announced on stderr once done ("reopen: loaded", "reopen: exported",
-- "reopen: saved"): load the session on the dummy audio backend and find every plug-in
-- loaded, let the engine run, export the master bus, save the session again. What a
-- crash means depends on the last step announced before it. Any failure raises a Lua
-- error: "Error: ..." and exit 1.

local function fail (msg) error ("reopen: " .. msg, 0) end
local function say (msg) io.stderr:write ("reopen: " .. msg .. "\n"); io.stderr:flush () end
local function env (k)
	local v = os.getenv (k)
	if v == nil or v == "" then fail ("environment variable " .. k .. " is not set") end
	return v
end

local sdir, sname, snapshot = env ("RS_SESSION_DIR"), env ("RS_SESSION_NAME"), env ("RS_SNAPSHOT")
local export_dir, preset_id = env ("RS_EXPORT_DIR"), env ("RS_PRESET_ID")
local len = math.tointeger (tonumber (env ("RS_LENGTH")))
if not len or len < 1 then fail ("RS_LENGTH is not a positive integer") end
local plugins = math.tointeger (tonumber (env ("RS_PLUGINS")))
if not plugins then fail ("RS_PLUGINS is not an integer") end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if backend == nil or backend:isnil () then fail ("cannot select Ardour's dummy audio backend") end
if not load_session (sdir, sname) then fail ("cannot load the session in " .. sdir) end
-- A plug-in Ardour does not know stays in the session as a stand-in that passes no audio.
local loaded = 0
for route in Session:get_routes ():iter () do
	local k = 0
	while not route:nth_plugin (k):isnil () do
		if route:nth_plugin (k):to_insert ():plugin (0):name () == "Brevantis" then loaded = loaded + 1 end
		k = k + 1
	end
end
if loaded ~= plugins then
	fail (string.format ("Ardour loaded %d Brevantis of the %d the session holds (is the bundle scanned?)", loaded, plugins))
end
say ("loaded")

-- a few process cycles, so that the latencies Ardour compensates in the export are known
if not ARDOUR.LuaAPI.wait_for_process_callback (8, 5000) then fail ("the audio engine is not processing") end
local ex = Session:simple_export ()
ex:set_name ("master")
ex:set_folder (export_dir)
if not ex:set_preset (preset_id) then fail ("export preset " .. preset_id .. " not found") end
ex:set_range (0, len)
if not ex:check_outputs () then fail ("nothing to export: the master bus has no outputs") end
if not ex:run_export () then fail ("Ardour's export failed") end
say ("exported")

if Session:save_state (snapshot, false, false, false, false, false) ~= 0 then fail ("cannot save the session again") end
say ("saved")
close_session ()
