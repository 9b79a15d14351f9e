#!/usr/bin/env python3
"""Starts Debian's Orca with the recording speech server in place of speech-dispatcher.
Usage: orca-launch.py [orca's options] (PELKO_SPEECH_FILE names the file it speaks to)"""
import os
import runpy
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orca import settings  # noqa: E402

settings.speechServerFactory = "recordingspeech"
settings.speechFactoryModules = ["recordingspeech"]
sys.argv[0] = "orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")
