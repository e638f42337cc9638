-- Builds an Ardour session for ardour_render_test.sh, run by ardour7-lua without a display
-- or a sound server:
--
--   ardour7-lua ardour_render.lua SESSION_DIR NAME TYPE PLUGIN_ID FRAMES [PRESET_LABEL]
--
-- TYPE is LV2 (PLUGIN_ID the plug-in's URI) or VST3 (its class id as Ardour writes it). The
-- session runs at 44.1 kHz on the dummy backend and has one stereo audio track, its inputs
-- unconnected, with the plug-in inserted before the fader and the preset of that label
-- loaded (without one the plug-in keeps its defaults). The track's playlist stays empty:
-- ardour7-lua has no way to import audio, so the test script adds the region to the saved
-- session file itself. This prints what the mixer holds and a line "timeline FRAMES
-- POSITION": FRAMES as the session file writes a position.

io.stdout:setvbuf("line")
local dir, name, kind, uri, frames, preset = arg[1], arg[2], arg[3], arg[4], tonumber(arg[5]), arg[6]
local types = {LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3}
local rate = 44100

local function fail(message)
  print("error: " .. message)
  os.exit(1)
end

if not (dir and name and types[kind] and uri and frames) then
  fail("usage: ardour_render.lua SESSION_DIR NAME LV2|VST3 PLUGIN_ID FRAMES [PRESET_LABEL]")
end

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if not backend then fail("no dummy backend") end
backend:set_device_name("Silence")
backend:set_sample_rate(rate)
backend:set_buffer_size(512)
if AudioEngine:start(false) ~= 0 then fail("the audio engine did not start") end

if not create_session(dir, name, rate) then fail("could not create the session in " .. dir) end

local tracks = Session:new_audio_track(2, 2, nil, 1, "Fuzz", -1, ARDOUR.TrackMode.Normal, false, false)
if tracks:size() ~= 1 then fail("could not add a track") end
local track = tracks:front()
-- The track hears only its playlist, and feeds the master bus channel by channel. New
-- sessions connect a track's outputs in a thread of their own, which may not have run when
-- the session is saved: connect them here.
track:input():disconnect_all(nil)
local master_in = Session:master_out():input()
for c = 0, 1 do
  local out, to = track:output():audio(c), master_in:audio(c):name()
  if not out:connected_to(to) then out:connect(to) end
  if not out:connected_to(to) then fail("could not connect " .. out:name() .. " to " .. to) end
  if track:input():audio(c):connected() then fail(track:input():audio(c):name() .. " is connected") end
end

local proc = ARDOUR.LuaAPI.new_plugin(Session, uri, types[kind], "")
if proc:isnil() then fail("Ardour found no " .. kind .. " plug-in " .. uri) end
-- index 0 of the processors a route shows its user: before the fader
if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("could not insert the plug-in") end
local plugin = proc:to_plugininsert():plugin(0)

if preset and preset ~= "" then
  local record = plugin:preset_by_label(preset)
  if not record or not record.valid then fail("the plug-in has no preset \"" .. preset .. "\"") end
  if not plugin:load_preset(record) then fail("could not load the preset \"" .. preset .. "\"") end
  -- A VST 3 program reaches the processor in its next cycles, which reports the values it
  -- took: that is how Ardour's controls, and the saved session, learn them.
  ARDOUR.LuaAPI.usleep(500000)
end

print("plugin " .. plugin:name() .. " (" .. plugin:unique_id() .. ")"
      .. ((preset and preset ~= "") and (", preset " .. preset) or ", defaults"))
local values = {}
local n = 0
for i = 0, plugin:parameter_count() - 1 do
  if plugin:parameter_is_control(i) and plugin:parameter_is_input(i) then
    local value, refs = ARDOUR.LuaAPI.get_processor_param(proc, n, true)
    if not refs[3] then fail("cannot read control " .. plugin:parameter_label(i)) end
    values[#values + 1] = plugin:parameter_label(i) .. "=" .. string.format("%g", value)
    n = n + 1
  end
end
print("controls " .. table.concat(values, ", "))

-- Route order: ... plug-in, fader, meter, main outs into the master bus.
local order = {}
local i = 0
while not track:nth_processor(i):isnil() do
  order[#order + 1] = track:nth_processor(i):display_name()
  i = i + 1
end
print("route " .. table.concat(order, " > "))
local gains = {track:gain_control():get_value(), Session:master_out():gain_control():get_value()}
print(string.format("gain track %g master %g", gains[1], gains[2]))
if gains[1] ~= 1 or gains[2] ~= 1 then fail("a fader is not at unity") end

print("timeline " .. frames .. " " .. Temporal.timepos_t(frames):str())
Session:save_state("", false, false, false, false, false)
close_session()
