# End-to-end tests: the client program itself, driven through its
# accessibility tree (AT-SPI) against the local backend and the stand-in core.
#
# The program talks to the test mirrors, the test certificate, the stand-in
# core folder and a loopback connectivity check; those are fixed when it is
# built. Its module is this build's objects linked with its own copy of those
# values (app/build_targets.cpp.in), in <build>/e2e/lib beside a copy of the
# host program, which loads the module found beside it.
# Each test runs in private network, mount and process namespaces: the fixed
# ports and folders are its alone, and the client's clean-up of a core left
# behind reaches only the test's own cores.
find_program(E2E_PYTHON /usr/bin/python3)
set(e2e_build ${CMAKE_BINARY_DIR}/e2e)
set(e2e_run ${e2e_build}/run)
file(MAKE_DIRECTORY ${e2e_run})

function(quorvel_e2e_build_targets output)
  set(QUORVEL_MIRRORS "m1.localhost;m2.localhost;m3.localhost")
  set(QUORVEL_API_PORT 18443)
  set(QUORVEL_CA_FILE ${e2e_run}/devserver/ca.pem)
  set(QUORVEL_CORE_DIR ${e2e_run}/core)
  set(QUORVEL_PROBE_TARGETS 127.0.0.1:18204/generate_204)
  set(QUORVEL_CONFIG_DIR "")
  quorvel_build_targets_source(${output})
endfunction()
quorvel_e2e_build_targets(${e2e_build}/build_targets.cpp)

# The objects of the build targets' copy come before the libraries, so the
# linker never takes this build's own copy out of its archive.
add_library(quorvel_app_e2e SHARED ${CMAKE_SOURCE_DIR}/app/module/app_module.cpp ${e2e_build}/build_targets.cpp)
target_include_directories(quorvel_app_e2e PRIVATE ${CMAKE_SOURCE_DIR}/app)
target_link_libraries(quorvel_app_e2e PUBLIC PkgConfig::GTK PRIVATE quorvel_ui)
set_target_properties(quorvel_app_e2e PROPERTIES OUTPUT_NAME quorvel_app LIBRARY_OUTPUT_DIRECTORY ${e2e_build}/lib)
add_custom_command(
  OUTPUT ${e2e_build}/quorvel ${e2e_build}/gtk-config/gtk-3.0/settings.ini
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quorvel> ${e2e_build}/quorvel
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/gtk-config/gtk-3.0/settings.ini
          ${e2e_build}/gtk-config/gtk-3.0/settings.ini
  DEPENDS quorvel ${CMAKE_BINARY_DIR}/gtk-config/gtk-3.0/settings.ini
  COMMENT "The end-to-end client's program"
  VERBATIM)
add_custom_target(quorvel_e2e_client ALL DEPENDS ${e2e_build}/quorvel ${e2e_build}/gtk-config/gtk-3.0/settings.ini)
add_dependencies(quorvel_e2e_client quorvel_app_e2e quorvel-devserver quorvel-demo-core)

set(e2e_cases
  SignInConnectSeeProxyAndTrafficThenDisconnect
  ClosingTheWindowWhileConnectedDisconnectsFirst
  TerminationSignalsWhileConnectedOrConnectingDisconnectFirst
  TwoWindowsShareSettingsAndSignIn
  # Sleep, wake, network changes and drops (the table in quorvel_e2e.py).
  WakeWithAHealthyTunnelChangesNothing
  WakeWithADeadUpstreamReconnects
  NetworkGoneThenBackKeepsTheTunnel
  NetworkGoneLongerThanTheLimitEndsAsAFailedConnect
  DisconnectDuringTheRecoveryWins
  CoreKilledOnceIsReconnected
  CoreKilledTwiceWithinAMinuteStaysDown
  NoSystemBusStillConnectsAndFollowsTheNetwork
  SettingsSwitchesStartAtLoginAndConnectAtStart
  # The keyboard alone, and Tab through every control of the main pages.
  KeyboardAloneFromSignInToSignOut
  TabReachesEveryControlWithANameAndRole)
foreach(case ${e2e_cases})
  add_test(NAME E2E.${case}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/sandbox.sh ${e2e_run}
            ${E2E_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/quorvel_e2e.py
            --build ${CMAKE_BINARY_DIR} --client ${e2e_build}/quorvel --run ${e2e_run} ${case})
  # One at a time: each starts a whole desktop session (Xvfb, buses, backend,
  # core, client), and several side by side on a loaded machine outrun the
  # accessibility bus's time limits.
  set_tests_properties(E2E.${case} PROPERTIES LABELS e2e TIMEOUT 300 RESOURCE_LOCK e2e_session)
endforeach()
# Tab walks every control of six pages, a step at a time.
set_tests_properties(E2E.TabReachesEveryControlWithANameAndRole PROPERTIES TIMEOUT 600)
