-- Last Sunday's offering as its two counters counted it, still to be entered
-- (the count sheet's screen shows it, ready to print and enter).
SET @domingo = CURDATE() - INTERVAL (DAYOFWEEK(CURDATE()) - 1) DAY;
SET @ovelio_login = 'INICIAL';
INSERT INTO `contagem` (`data`, `culto`, `conferente1`, `conferente2`, `cod_fundo`, `cod_conta`, `cod_conta_banco`, `total`, `situacao`)
SELECT @domingo, 'DE CULTO/EBD', 'MARIA APARECIDA SOUZA', 'PEDRO HENRIQUE LIMA', 1, 1,
       (SELECT MIN(`cod_conta`) FROM `conta` WHERE `tipo` <> 'CAIXA'), 0, 'C';
SET @folha = LAST_INSERT_ID();
INSERT INTO `contagem_item` (`cod_contagem`, `tipo`, `denominacao`, `quantidade`, `valor`) VALUES
  (@folha, 'CEDULA', 100, 3, 300), (@folha, 'CEDULA', 50, 6, 300), (@folha, 'CEDULA', 20, 14, 280),
  (@folha, 'CEDULA', 10, 17, 170), (@folha, 'CEDULA', 5, 9, 45), (@folha, 'CEDULA', 2, 11, 22),
  (@folha, 'MOEDA', 1, 23, 23), (@folha, 'MOEDA', 0.50, 15, 7.50), (@folha, 'MOEDA', 0.25, 12, 3);
INSERT INTO `contagem_item` (`cod_contagem`, `tipo`, `valor`, `cod_mem`, `destino`, `cod_fundo`)
SELECT @folha, 'ENVELOPE', e.valor, m.`cod_mem`, e.destino, e.fundo
FROM (SELECT 'ANA CAROLINA D''ÁVILA' AS nome, 250 AS valor, 'DÍZIMO' AS destino, NULL AS fundo
      UNION ALL SELECT 'JOSÉ CARLOS PEREIRA', 180, 'DÍZIMO', NULL
      UNION ALL SELECT 'ANA CAROLINA D''ÁVILA', 50, 'P/ MISSÕES',
                       (SELECT `cod_fundo` FROM `fundo` WHERE `nome` LIKE 'Miss%' LIMIT 1)) e
JOIN `membros` m ON m.`nomec` = e.nome;
INSERT INTO `contagem_item` (`cod_contagem`, `tipo`, `valor`, `descricao`) VALUES
  (@folha, 'PIX', 320, 'Pix na maquininha'), (@folha, 'CARTAO', 150, 'Cartão de débito'), (@folha, 'CHEQUE', 200, 'BANCO DO BRASIL Nº 000123');
-- The envelopes' money is in the notes and coins counted: the total is cash, cheques, card and Pix.
UPDATE `contagem` SET `total` = (SELECT SUM(`valor`) FROM `contagem_item` WHERE `cod_contagem` = @folha AND `tipo` <> 'ENVELOPE')
WHERE `cod_contagem` = @folha;
