# cpack runs this before it packages a build that made no manual pages.
message(FATAL_ERROR "this build made no manual pages (scdoc was not found or DECKCUE_MANPAGES is OFF), "
                    "and the package must carry them: install Debian's scdoc (scripts/install-deps.sh does) "
                    "and configure again, or configure with -DDECKCUE_MANPAGES=ON to be told at once")
