-- The printers list counts each printer's waiting and failed jobs; with a year of jobs the
-- printer index alone walks every job of the printer to look at its status.
CREATE INDEX idx_print_jobs_printer_status ON print_jobs(printer_id, status);
-- The queue's "printed today" count, as a range on the completion time.
CREATE INDEX idx_print_jobs_status_completed ON print_jobs(status, completed_at);
