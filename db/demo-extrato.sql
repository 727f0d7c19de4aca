-- The demo church's bank statement of the current month, as its bank would
-- export it (OFX 2, UTF-8) for "Importar Extrato": the Pix tithes, the bills
-- and the Sunday's deposits the treasurer already typed (they are found in
-- the books), Pix of members not typed yet (one named by a masked CPF, one
-- by name), a visitor's Pix, the bank's fee and an electricity bill.
-- scripts/run writes it beside the demo's settings; it changes nothing.
SET SESSION group_concat_max_len = 1048576;
SET @inicio = DATE_FORMAT(CURDATE(), '%Y-%m-01');
SET @ofx_linhas = NULL;
SET @ofx_soma = 0;

CREATE TEMPORARY TABLE `ofx_linha` (
  `id` varchar(20) NOT NULL,
  `data` date NOT NULL,
  `valor` decimal(14,2) NOT NULL,
  `texto` varchar(120) NOT NULL
);
INSERT INTO `ofx_linha`
SELECT CONCAT('D', d.`cod_diz`), d.`data`, d.`receita`, CONCAT('PIX RECEBIDO - ', m.`nomec`)
FROM `dizimo` d JOIN `membros` m ON m.`cod_mem` = d.`cod_mem`
WHERE d.`cod_conta` = 2 AND d.`data` BETWEEN @inicio AND CURDATE() AND d.`receita` > 0;
INSERT INTO `ofx_linha`
SELECT CONCAT('P', `cod_desp`), `data`, -`despesa`, CONCAT('PAGTO BOLETO - ', COALESCE(`empresa`, `descriminacao`))
FROM `despesa` WHERE `cod_conta` = 2 AND `data` BETWEEN @inicio AND CURDATE() AND `despesa` > 0;
INSERT INTO `ofx_linha`
SELECT CONCAT('T', `cod_transf`), `data`, `valor`, 'DEPOSITO EM DINHEIRO'
FROM `transferencia` WHERE `conta_destino` = 2 AND `data` BETWEEN @inicio AND CURDATE();
-- Two members' Pix not typed yet: one shown by a masked CPF, one by name.
INSERT INTO `ofx_linha`
SELECT 'N1', LEAST(@inicio + INTERVAL 1 DAY, CURDATE()), 250.00,
       CONCAT('PIX RECEBIDO - ***.', SUBSTRING(`cpf`, 5, 3), '.', SUBSTRING(`cpf`, 9, 3), '-** ',
              SUBSTRING_INDEX(`nomec`, ' ', 1))
FROM `membros` WHERE `cpf` REGEXP '^[0-9]{3}\\.[0-9]{3}\\.[0-9]{3}-[0-9]{2}$' AND `cod_mem` > 1
  AND `cod_mem` NOT IN (SELECT `cod_mem` FROM `dizimo` WHERE `cod_conta` = 2 AND `data` >= @inicio)
ORDER BY `cod_mem` LIMIT 1;
INSERT INTO `ofx_linha`
SELECT 'N2', LEAST(@inicio + INTERVAL 4 DAY, CURDATE()), 120.00, CONCAT('PIX RECEBIDO - ', `nomec`)
FROM `membros` WHERE `cod_mem` > 1 AND `nomec` LIKE '% %' AND (`cpf` IS NULL OR `cpf` NOT LIKE '%.%')
  AND `cod_mem` NOT IN (SELECT `cod_mem` FROM `dizimo` WHERE `cod_conta` = 2 AND `data` >= @inicio)
ORDER BY `cod_mem` DESC LIMIT 1;
INSERT INTO `ofx_linha` VALUES
  ('N3', LEAST(@inicio + INTERVAL 2 DAY, CURDATE()), 50.00, 'PIX RECEBIDO - JOSE DA COSTA VISITANTE'),
  ('N4', @inicio, -39.90, 'TARIFA PACOTE DE SERVICOS'),
  ('N5', LEAST(@inicio + INTERVAL 9 DAY, CURDATE()), -287.45, 'PAGTO CONTA ENERGIA ELETRICA CEMIG');

-- The bank's balance at the end: the account's balance in the books up to
-- today, and the lines the books do not have yet.
SELECT c.`saldo_inicial`
       + COALESCE((SELECT SUM(`receita`) FROM `dizimo` WHERE `cod_conta` = 2 AND `data` <= CURDATE()), 0)
       + COALESCE((SELECT SUM(`receita`) FROM `ofertas` WHERE `cod_conta` = 2 AND `data` <= CURDATE()), 0)
       - COALESCE((SELECT SUM(`despesa`) FROM `despesa` WHERE `cod_conta` = 2 AND `data` <= CURDATE()), 0)
       + COALESCE((SELECT SUM(`valor`) FROM `transferencia` WHERE `conta_destino` = 2 AND `data` <= CURDATE()), 0)
       - COALESCE((SELECT SUM(`valor`) FROM `transferencia` WHERE `conta_origem` = 2 AND `data` <= CURDATE()), 0)
       + (SELECT COALESCE(SUM(`valor`), 0) FROM `ofx_linha` WHERE `id` LIKE 'N%')
INTO @ofx_saldo FROM `conta` c WHERE c.`cod_conta` = 2;

SELECT CONCAT(
  '<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n',
  '<?OFX OFXHEADER="200" VERSION="211" SECURITY="NONE" OLDFILEUID="NONE" NEWFILEUID="NONE"?>\n',
  '<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS><DTSERVER>',
  DATE_FORMAT(NOW(), '%Y%m%d%H%i%s'), '</DTSERVER><LANGUAGE>POR</LANGUAGE></SONRS></SIGNONMSGSRSV1>\n',
  '<BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS><STMTRS>',
  '<CURDEF>BRL</CURDEF><BANKACCTFROM><BANKID>001</BANKID><BRANCHID>', c.`agencia`, '</BRANCHID><ACCTID>', c.`numero`,
  '</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>\n<BANKTRANLIST><DTSTART>', DATE_FORMAT(@inicio, '%Y%m%d'),
  '</DTSTART><DTEND>', DATE_FORMAT(CURDATE(), '%Y%m%d'), '</DTEND>\n',
  COALESCE((SELECT GROUP_CONCAT(CONCAT('<STMTTRN><TRNTYPE>', IF(`valor` < 0, 'DEBIT', 'CREDIT'), '</TRNTYPE><DTPOSTED>',
                                       DATE_FORMAT(`data`, '%Y%m%d'), '120000[-3:BRT]</DTPOSTED><TRNAMT>', `valor`,
                                       '</TRNAMT><FITID>', `id`, '</FITID><MEMO>', `texto`, '</MEMO></STMTTRN>')
                                ORDER BY `data`, `id` SEPARATOR '\n') FROM `ofx_linha`), ''),
  '\n</BANKTRANLIST><LEDGERBAL><BALAMT>', @ofx_saldo, '</BALAMT><DTASOF>', DATE_FORMAT(CURDATE(), '%Y%m%d'),
  '</DTASOF></LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>')
FROM `conta` c WHERE c.`cod_conta` = 2;
DROP TEMPORARY TABLE `ofx_linha`;
