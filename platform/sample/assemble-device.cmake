# SPDX-License-Identifier: Apache-2.0
# Assembles the runnable sample device in the build folder: a fresh copy of
# the device files of the source tree with the built tuning-policy library in
# vendor/lib64/. Starting from an empty folder drops whatever an earlier run
# wrote there and files removed from the source.
#
# -DSRC=<examples/device> -DDST=<build>/device -DLIB=<built libnqf_tuningselect.so> -DSTAMP=<file>
file(REMOVE_RECURSE ${DST})
file(MAKE_DIRECTORY ${DST})
file(COPY ${SRC}/ DESTINATION ${DST})
file(COPY ${LIB} DESTINATION ${DST}/vendor/lib64)
file(TOUCH ${STAMP})
