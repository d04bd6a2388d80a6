# Images and icons come from resources/resources.qrc; translations are compiled
# from resources/i18n/*.ts at build time and embedded under ":/i18n/i18n/".
# The resources form an object library so that executables linking it keep the
# registration code (a static library would let the linker drop it).
set(TM_RESOURCE_INPUTS)

file(GLOB TM_TS_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/i18n/*.ts)
if(TM_TS_FILES)
  set_source_files_properties(${TM_TS_FILES} PROPERTIES OUTPUT_LOCATION ${CMAKE_BINARY_DIR}/i18n)
  qt5_add_translation(TM_QM_FILES ${TM_TS_FILES})
  set(TM_I18N_QRC ${CMAKE_BINARY_DIR}/i18n/i18n.qrc)
  set(qrc "<RCC>\n  <qresource prefix=\"/i18n\">\n")
  foreach(qm ${TM_QM_FILES})
    get_filename_component(name ${qm} NAME)
    string(APPEND qrc "    <file alias=\"i18n/${name}\">${qm}</file>\n")
  endforeach()
  string(APPEND qrc "  </qresource>\n</RCC>\n")
  file(CONFIGURE OUTPUT ${TM_I18N_QRC} CONTENT "${qrc}")
  set(TM_I18N_CPP ${CMAKE_BINARY_DIR}/i18n/qrc_i18n.cpp)
  add_custom_command(OUTPUT ${TM_I18N_CPP}
    COMMAND Qt5::rcc -name tidemarker_i18n -o ${TM_I18N_CPP} ${TM_I18N_QRC}
    DEPENDS ${TM_QM_FILES} ${TM_I18N_QRC}
    COMMENT "Embedding translations")
  set_source_files_properties(${TM_I18N_CPP} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
  list(APPEND TM_RESOURCE_INPUTS ${TM_I18N_CPP})
  # The translations alone, for the updater, which shows no images.
  add_library(TidemarkerTranslations OBJECT ${TM_I18N_CPP})
  target_link_libraries(TidemarkerTranslations PRIVATE Qt5::Core)
else()
  add_library(TidemarkerTranslations INTERFACE)
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/resources/resources.qrc)
  list(APPEND TM_RESOURCE_INPUTS ${CMAKE_SOURCE_DIR}/resources/resources.qrc)
endif()

if(TM_RESOURCE_INPUTS)
  add_library(TidemarkerResources OBJECT ${TM_RESOURCE_INPUTS})
  target_link_libraries(TidemarkerResources PRIVATE Qt5::Core)
else()
  add_library(TidemarkerResources INTERFACE)
endif()
set(TM_RESOURCE_SOURCES)
