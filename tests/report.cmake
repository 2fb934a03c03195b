# report(OK [FAILURE...]): fails naming each failure, one a line, or says OK.  Included by the
# tests that check that files agree.
function(report ok)
    if(ARGN)
        list(JOIN ARGN "\n" failures)
        message(FATAL_ERROR "${failures}")
    endif()
    message(STATUS "${ok}")
endfunction()
