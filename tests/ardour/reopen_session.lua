-- reopen_session.lua: one reopening of a saved session, run by Ardour 7's headless Lua
-- session tool (luasession) for reopen_sessions.py, which prepares the session folder and
-- passes everything through the environment:
--   RS_SESSION_DIR   the session folder (a copy: it is written to)
--   RS_SESSION_NAME  the session's name (its .ardour file without the extension)
--   RS_PLUGINS       how many Brevantis the session holds
--   RS_SNAPSHOT      the name the session is saved under again
--   RS_MODE          "export" or "preset", what is done between the load and the save:
-- export:
--   RS_LENGTH        samples to export from position 0
--   RS_EXPORT_DIR    where the master bus is exported, as master.wav
--   RS_PRESET_ID     the export preset (found through ARDOUR_EXPORT_FORMATS_PATH)
-- preset:
--   RS_TRACK         the track whose Brevantis gets the program
--   RS_PROGRAM       the program's label in Ardour's preset list
--   RS_VALUES        what Ardour's controls of that Brevantis must come to: "index=value"
--                    (normalised), separated by spaces
--   RS_TOLERANCE     how close they must come
--   RS_WAIT_LIMIT    seconds to wait for them at most
-- Its steps, each announced on stderr once done: "reopen: loaded" (the session loaded on
-- the dummy audio backend, every plug-in found and the engine processing); then either
-- "reopen: exported" (the master bus exported) or "reopen: preset" (the program chosen
-- through Ardour's preset list, as its preset box does with no editor open, and Ardour's
-- controls come to the program's values, which only the plug-in's restartComponent tells
-- it); "reopen: saved" (the session saved again); "reopen: closed" (close_session()
-- returned: the plug-ins are released). Then luasession exits, which stops the engine
-- and unloads the module. What a crash means depends on the last step announced before
-- it. Any failure raises a Lua error: "Error: ..." and exit 1.

local function fail (msg) error ("reopen: " .. msg, 0) end
local function say (msg) io.stderr:write ("reopen: " .. msg .. "\n"); io.stderr:flush () end
local function env (k)
	local v = os.getenv (k)
	if v == nil or v == "" then fail ("environment variable " .. k .. " is not set") end
	return v
end
local function integer (k)
	local n = math.tointeger (tonumber (env (k)))
	if not n then fail (k .. " is not an integer") end
	return n
end

local sdir, sname, snapshot, mode = env ("RS_SESSION_DIR"), env ("RS_SESSION_NAME"), env ("RS_SNAPSHOT"), env ("RS_MODE")
local plugins = integer ("RS_PLUGINS")
if mode ~= "export" and mode ~= "preset" then fail ("RS_MODE is neither export nor preset") end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if backend == nil or backend:isnil () then fail ("cannot select Ardour's dummy audio backend") end
if not load_session (sdir, sname) then fail ("cannot load the session in " .. sdir) end
-- A plug-in Ardour does not know stays in the session as a stand-in that passes no audio.
local function brevantis (route)
	local k, found = 0, {}
	while not route:nth_plugin (k):isnil () do
		local insert = route:nth_plugin (k):to_insert ()
		if insert:plugin (0):name () == "Brevantis" then found[#found + 1] = insert end
		k = k + 1
	end
	return found
end
local loaded = 0
for route in Session:get_routes ():iter () do loaded = loaded + #brevantis (route) end
if loaded ~= plugins then
	fail (string.format ("Ardour loaded %d Brevantis of the %d the session holds (is the bundle scanned?)", loaded, plugins))
end
-- a few process cycles, so that the latencies Ardour compensates in the export are known
-- and a program is chosen as a user would choose it, with the engine running
if not ARDOUR.LuaAPI.wait_for_process_callback (8, 5000) then fail ("the audio engine is not processing") end
say ("loaded")

if mode == "export" then
	local len = integer ("RS_LENGTH")
	local ex = Session:simple_export ()
	ex:set_name ("master")
	ex:set_folder (env ("RS_EXPORT_DIR"))
	if not ex:set_preset (env ("RS_PRESET_ID")) then fail ("export preset " .. env ("RS_PRESET_ID") .. " not found") end
	ex:set_range (0, len)
	if not ex:check_outputs () then fail ("nothing to export: the master bus has no outputs") end
	if not ex:run_export () then fail ("Ardour's export failed") end
	say ("exported")
else
	local track, program = env ("RS_TRACK"), env ("RS_PROGRAM")
	local tolerance, limit = tonumber (env ("RS_TOLERANCE")), integer ("RS_WAIT_LIMIT")
	local wanted = {}
	for index, value in env ("RS_VALUES"):gmatch ("(%d+)=(%S+)") do wanted[math.tointeger (tonumber (index))] = tonumber (value) end
	if next (wanted) == nil then fail ("RS_VALUES names no parameter") end
	local route = Session:route_by_name (track)
	if route:isnil () then fail ("no track " .. track) end
	local found = brevantis (route)
	if #found ~= 1 then fail (string.format ("track %s holds %d Brevantis, not 1", track, #found)) end
	local insert = found[1]
	local plugin = insert:plugin (0)
	-- Ardour's controls follow the plug-in's restartComponent only. Reading one is a call
	-- into the plug-in (PluginControl::get_value asks the controller for the plain value
	-- of Ardour's copy), which starts the notifier's quiet interval (100 ms) again: the
	-- reads below are a second of process cycles apart, so that the interval passes
	-- between any two of them ten times over.
	local controls = {}
	for index in pairs (wanted) do
		local control = insert:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, index), false)
		if control:isnil () then fail ("Brevantis on " .. track .. " has no control " .. index) end
		controls[index] = control
	end
	-- Ardour's window with the preset box shows the controls first. That first read is
	-- also where Ardour hands the copy of the values it applied after the session's
	-- state to the plug-in's controller (VST3PI::get_parameter, for each value flagged
	-- since); a program chosen before it would be overwritten there in part.
	for _, control in pairs (controls) do control:get_value () end
	local record = plugin:preset_by_label (program)
	if record == nil then fail ("Ardour's preset list of Brevantis has no " .. program) end
	-- What Ardour's preset box does with the record the user picks: PluginInsert's
	-- load_preset, which calls this for its one plug-in. Ardour sets the program parameter
	-- (under its process lock) and keeps its copy of the values until the plug-in says
	-- they changed.
	if not plugin:load_preset (record) then fail ("Ardour refuses the preset " .. program) end
	local function apart ()
		local names = {}
		for index, value in pairs (wanted) do
			local held = controls[index]:get_value ()
			if math.abs (held - value) > tolerance then
				names[#names + 1] = string.format ("%d: %.9g, not %.9g", index, held, value)
			end
		end
		table.sort (names)
		return names
	end
	local second = math.max (1, math.ceil (Session:nominal_sample_rate () / Session:get_block_size ()))
	local deadline = os.time () + limit
	while #apart () > 0 and os.time () <= deadline do
		if not ARDOUR.LuaAPI.wait_for_process_callback (second, 5000) then fail ("the audio engine stopped processing") end
	end
	local left = apart ()
	if #left > 0 then
		fail (string.format ("after the program %s was chosen, %d of Ardour's controls held other values than the program's for %d s (%s)",
		                     program, #left, limit, table.concat (left, "; ")))
	end
	say ("preset")
end

if Session:save_state (snapshot, false, false, false, false, false) ~= 0 then fail ("cannot save the session again") end
say ("saved")
close_session ()
say ("closed")
