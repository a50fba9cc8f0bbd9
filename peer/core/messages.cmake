# Peer messages, factories, the message queue, the target maps, targets, hubs, their default
# handlers and context swaps (included from peer/CMakeLists.txt, so paths are relative to peer/).
target_sources(Quorvan PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/core/zypeermsg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core/zypeermsgque.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core/zypeertarget.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core/zypeerhub.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core/zypeerhandlers.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core/runtime/zypmsgswap.cpp)

vantelo_add_test(peer_msg_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/zypeermsg_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/zypeermsgque_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/zypeertarget_test.cpp
  LIBS Quorvan)

vantelo_add_bench(peer_msg_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core/bench/zypeermsg_bench.cpp
  LIBS Quorvan)

vantelo_add_fuzz(peer_msg_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core/fuzz/zypeermsg_fuzz.cpp
  LIBS Quorvan)
# its seed corpus, written by the message's own writers
vantelo_add_fuzz_seeds(peer_msg_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core/fuzz/zypeermsg_seeds.cpp LIBS Quorvan)

vantelo_add_test(peer_target_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/zypeerhub_test_util.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/zypeerhub_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/zypeerswap_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/zypeerhandlers_test.cpp
  LIBS Quorvan)

vantelo_add_bench(peer_target_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core/bench/zypeerswap_bench.cpp
  LIBS Quorvan)

vantelo_add_bench(peer_hub_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core/bench/zypeerhub_bench.cpp
  LIBS Quorvan)
