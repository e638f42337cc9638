# The editor. Its model and arithmetic build on every platform (the native tests cover
# them); each window system adds a thin layer: Win32 on Windows, X11 on Linux, where the
# editor's picture is composed from the bitmaps compiled into the binary.
set(VF_EDITOR_LOGIC_SOURCES editor/control_logic.cpp editor/editor_model.cpp)
option(VF_X11_EDITOR "Build the X11 editor (Linux)" ON)
if(WIN32)
  # The view (window classes, controls, about box) is shared by the VST 2.x editor and the
  # CLAP plug-in's; each reaches it through an EditorHost.
  add_library(velquard_win32_view STATIC
    ${VF_EDITOR_LOGIC_SOURCES}
    editor/win32/library_load.cpp
    editor/win32/window_procs.cpp
    editor/win32/win32_editor_view.cpp)
  target_include_directories(velquard_win32_view PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(velquard_win32_view PUBLIC user32 gdi32 comctl32)
  set(VF_EDITOR_SOURCES editor/win32/fuzz_editor.cpp)
  set(VF_EDITOR_LIBS velquard_win32_view)
  set(VF_EDITOR_LOGIC_SOURCES "")
elseif(VF_X11_EDITOR)
  find_package(X11 REQUIRED)
  set(VF_BITMAP_NAMES background knob diseq delay invert method about)
  set(VF_BITMAP_FILES "")
  foreach(name ${VF_BITMAP_NAMES})
    list(APPEND VF_BITMAP_FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/${name}.bmp
                                ${CMAKE_CURRENT_SOURCE_DIR}/resources/${name}@2x.bmp)
  endforeach()
  set(VF_EMBEDDED_BITMAPS ${CMAKE_CURRENT_BINARY_DIR}/embedded_bitmaps.cpp)
  string(REPLACE ";" "|" VF_BITMAP_LIST "${VF_BITMAP_FILES}")
  add_custom_command(OUTPUT ${VF_EMBEDDED_BITMAPS}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${VF_EMBEDDED_BITMAPS} "-DFILES=${VF_BITMAP_LIST}"
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_files.cmake
    DEPENDS ${VF_BITMAP_FILES} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_files.cmake
    COMMENT "Compiling the editor's bitmaps into the binary"
    VERBATIM)
  # The view is shared by the VST 2.x editor and the LV2 plug-in's UI.
  add_library(velquard_x11_view STATIC
    ${VF_EDITOR_LOGIC_SOURCES}
    editor/editor_canvas.cpp
    ${VF_EMBEDDED_BITMAPS}
    editor/x11/x11_editor_view.cpp)
  target_include_directories(velquard_x11_view PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(velquard_x11_view PUBLIC X11::X11)
  set(VF_EDITOR_SOURCES editor/x11/fuzz_editor_x11.cpp)
  set(VF_EDITOR_LIBS velquard_x11_view)
  set(VF_EDITOR_LOGIC_SOURCES "")
else()
  set(VF_EDITOR_SOURCES effect/no_editor.cpp)
  set(VF_EDITOR_LIBS "")
endif()
