# End-to-end tests: the client program itself, driven through its
# accessibility tree (AT-SPI) against the local backend and the stand-in core.
#
# The program talks to the test mirrors, the test certificate, the stand-in
# core folder and a loopback connectivity check; those are fixed when it is
# built, so it is built a second time in a configuration of its own,
# <build>-e2e beside this folder (beside, so that ccache's relative paths
# match and only the few files that read these settings compile again).
# Each test runs in private network, mount and process namespaces: the fixed
# ports and folders are its alone, and the client's clean-up of a core left
# behind reaches only the test's own cores.
find_program(E2E_PYTHON /usr/bin/python3)
set(e2e_build ${CMAKE_BINARY_DIR}-e2e)
set(e2e_run ${e2e_build}/run)
set(QUORVEL_E2E_JOBS 2 CACHE STRING "Parallel jobs of the end-to-end client's build")
add_custom_command(
  OUTPUT ${e2e_build}/build.ninja
  COMMAND ${CMAKE_COMMAND} -E make_directory ${e2e_run}
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${e2e_build} -G Ninja
          -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
          -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
          -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF
          -DQUORVEL_MIRRORS=m1.localhost\;m2.localhost\;m3.localhost
          -DQUORVEL_API_PORT=18443
          -DQUORVEL_CA_FILE=${e2e_run}/devserver/ca.pem
          -DQUORVEL_CORE_DIR=${e2e_run}/core
          -DQUORVEL_PROBE_TARGETS=127.0.0.1:18204/generate_204
  DEPENDS ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Configuring the end-to-end client in ${e2e_build}"
  VERBATIM)
add_custom_target(quorvel_e2e_client ALL
  COMMAND ${CMAKE_COMMAND} --build ${e2e_build} --target quorvel -j ${QUORVEL_E2E_JOBS}
  DEPENDS ${e2e_build}/build.ninja
  COMMENT "Building the end-to-end client"
  USES_TERMINAL
  VERBATIM)
add_dependencies(quorvel_e2e_client quorvel-devserver quorvel-demo-core)

set(e2e_cases
  SignInConnectSeeProxyAndTrafficThenDisconnect
  ClosingTheWindowWhileConnectedDisconnectsFirst
  # Sleep, wake, network changes and drops (the table in quorvel_e2e.py).
  WakeWithAHealthyTunnelChangesNothing
  WakeWithADeadUpstreamReconnects
  NetworkGoneThenBackKeepsTheTunnel
  NetworkGoneLongerThanTheLimitEndsAsAFailedConnect
  DisconnectDuringTheRecoveryWins
  CoreKilledOnceIsReconnected
  CoreKilledTwiceWithinAMinuteStaysDown
  NoSystemBusStillConnectsAndFollowsTheNetwork)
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
