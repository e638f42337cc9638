# The editor. Its arithmetic and tables build on every platform (the native tests cover
# them); the window procedures, the editor class and the library's load and unload exist
# only on Windows, where they replace the effect's empty editor factory.
set(VF_EDITOR_LOGIC_SOURCES editor/control_logic.cpp)
if(WIN32)
  set(VF_EDITOR_SOURCES
    editor/library_load.cpp
    editor/fuzz_editor.cpp
    editor/window_procs.cpp)
  set(VF_EDITOR_LIBS user32 gdi32 comctl32)
else()
  set(VF_EDITOR_SOURCES effect/no_editor.cpp)
  set(VF_EDITOR_LIBS "")
endif()
