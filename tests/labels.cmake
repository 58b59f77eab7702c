# Gives every test one label, so that a developer can run a part of the suite:
#   ctest -L quick   the loop while working: what needs neither a display nor seconds a test
#   ctest -L window  what opens windows or dialogs or starts the program (under xvfb-run)
#   ctest -L slow    whole real-world files, producers, replays, builds and the deep structures
# Read by ctest after the tests that GoogleTest lists, by their names.
set(trovik_window_tests
    "^(ShellOnX|WindowShellTest|WindowShellFailure|GtkStart|GtkFileFilter|MainWindow|StartupTest|WindowPictures|SplitOrganizePictures|WindowIcon)\\.")
string(CONCAT trovik_slow_tests
    "^(DeepStructures|DeepGroups|Producers/|Methods/|RealWorld|WholeDocuments|HostileInputs|Targets/FuzzReplay|FuzzCorpus|BenchDriver|Install|WindowsResources)|^OrganizePanel\\.Sav|^CreateAction\\.CreatesThePdf"
    "|^(MalformedInputs\\.|PdfText\\.APageLeavesNothingOpen|Split\\.Writes|Merge\\.Joins|Converter\\.ExcelRowWider|CreatePdf\\.(EveryPictureKind|PhotosStand))")
foreach(trovik_test IN LISTS trovik_tests_TESTS)
  if(trovik_test MATCHES "${trovik_window_tests}")
    set(trovik_label window)
  elseif(trovik_test MATCHES "${trovik_slow_tests}")
    set(trovik_label slow)
  else()
    set(trovik_label quick)
  endif()
  set_tests_properties("${trovik_test}" PROPERTIES LABELS ${trovik_label})
endforeach()
