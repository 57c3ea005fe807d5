# The Windows DLLs of the product carry a version resource: the one project
# version, the product's name, what the file is and the copyright.
# py_version_resource(TARGET FILE DESCRIPTION)
function(py_version_resource target file description)
  set(PY_RC_FILE "${file}")
  set(PY_RC_INTERNAL "${target}")
  set(PY_RC_DESCRIPTION "${description}")
  set(rc ${PROJECT_BINARY_DIR}/version/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
