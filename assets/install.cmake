# What the assets bring to the build: the program's embedded icon, the Windows resources and the
# Linux desktop entry with its icons.

if(TARGET trovik)
  # The icon is pulled into the executable by an assembler .incbin, which the compiler's
  # dependency scan does not see.
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/main/icon_data.cpp APPEND PROPERTY
               OBJECT_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/trovik.png)
  if(WIN32)
    enable_language(RC)
    # The script and the manifest are configured with the version into the build tree
    # (cmake/version.cmake); the icon stays here.
    target_sources(trovik PRIVATE ${trovik_windows_resources_dir}/trovik.rc)
    # The script names its icon and manifest by file name alone.
    target_include_directories(trovik PRIVATE
      $<$<COMPILE_LANGUAGE:RC>:${trovik_windows_resources_dir}> $<$<COMPILE_LANGUAGE:RC>:${CMAKE_CURRENT_LIST_DIR}/windows>)
    set_target_properties(trovik PROPERTIES WIN32_EXECUTABLE ON)
    if(MSVC)
      # The manifest comes from the resource script; main() stays the entry point.
      target_link_options(trovik PRIVATE /MANIFEST:NO /ENTRY:mainCRTStartup)
    endif()
  endif()
endif()

if(NOT WIN32)
  include(GNUInstallDirs)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/trovik.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/trovik.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/1024x1024/apps)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/trovik-256.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME trovik.png)
endif()
