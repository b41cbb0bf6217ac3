# The stand-in's tests run the real velnor-dialogs from the build folder; the
# test targets are defined later, so the dependency is added at the end.
cmake_language(DEFER CALL add_dependencies dialogs_standin_test velnor-dialogs velnor-dialogs-describe)
